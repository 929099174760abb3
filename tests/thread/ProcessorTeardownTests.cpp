// A host removes instances on its own thread while the framework's message thread runs, as the
// LV2 client does on Linux: it removes its parameter storage from the processor's listeners,
// destroys it, and then deletes the processor. Here each instance has just refused a value that
// is not finite, so the host is yet to hear the value kept. Whatever the moment of the deletion,
// nothing of the instance may run afterwards, nor reach the storage while it goes: a sanitizer
// build reports either (AddressSanitizer a use after free, ThreadSanitizer a race).

#include "ProcessorTestProbe.h"

#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

/** What a plug-in client keeps of the processor's parameters: written whenever it hears one. */
struct ClientStorage : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        values.at((size_t)index) = value;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    std::array<float, 11> values{};
};

/** A listener that holds up a notification on the message thread until the instance has been
    removed (200 ms at most), so that the removal meets it there, and says when one began. */
struct SlowOnTheMessageThread : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override
    {
        if (!juce::MessageManager::existsAndIsCurrentThread())
            return;
        began = true;
        for (int waited = 0; waited < 200 && !removed; ++waited)
            std::this_thread::sleep_for(1ms);
    }
    void parameterGestureChanged(int, bool) override {}

    std::atomic<bool> began{false}, removed{false};
};

/** One instance, made, given values and removed by a host thread of its own. */
struct Instance
{
    std::unique_ptr<ZiruzozodAudioProcessor> processor;
    std::unique_ptr<ClientStorage> storage = std::make_unique<ClientStorage>();
    SlowOnTheMessageThread slow; // outlives the processor: its parameters may still hold it
    std::thread host;

    void start(std::chrono::microseconds latestRemoval)
    {
        host = std::thread(
            [this, latestRemoval]
            {
                processor = std::make_unique<ZiruzozodAudioProcessor>();
                processor->addListener(storage.get());
                for (auto* parameter : processor->getParameters())
                    parameter->addListener(&slow);

                // As the clients pass a host's NaN on, from the audio thread.
                for (auto* parameter : processor->getParameters())
                    parameter->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());

                // Removed as soon as a notification runs on the message thread, or at the latest then.
                const auto deadline = std::chrono::steady_clock::now() + latestRemoval;
                while (!slow.began && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(100us);
                processor->removeListener(storage.get());
                storage.reset();
                processor.reset();
                slow.removed = true;
            });
    }
};
} // namespace

TEST(ProcessorTeardown, AnInstanceRemovedOnTheHostsThreadAfterARefusedValueLeavesNothingRunning)
{
    // 8 instances at a time, each removed at its own moment within 120 ms of its NaN (a timer
    // of 100 ms on the message thread would have run by then).
    constexpr int rounds = 3, instancesPerRound = 8;
    juce::Random random(23);
    int removals = 0;
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::unique_ptr<Instance>> instances;
        for (int i = 0; i < instancesPerRound; ++i)
            instances.push_back(std::make_unique<Instance>());
        for (auto& instance : instances)
            instance->start(std::chrono::microseconds(random.nextInt(120000)));

        const auto allRemoved = [&]
        {
            for (auto& instance : instances)
                if (!instance->slow.removed)
                    return false;
            return true;
        };
        while (!allRemoved())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        for (auto& instance : instances)
            instance->host.join();
        // Whatever a removed instance left queued runs now.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        removals += instancesPerRound;
    }
    EXPECT_EQ(removals, rounds * instancesPerRound);
}
