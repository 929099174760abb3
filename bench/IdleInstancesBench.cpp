// What idle instances cost: 64 processors in one process, the message loop running, no audio and
// no editor. Over a fixed interval: the process's CPU time and voluntary context switches
// (getrusage), and the wake-ups of the framework's timer thread (its voluntary context switches,
// from /proc). The message loop sleeps until a message arrives, so the process's switches are the
// timers' doing. Measured as built, then with a baseline added in the same run: 11 timers of
// 100 ms per instance, a timer per parameter as a guard that polls a flag would run. The
// `vs_baseline` counters are how many times more the baseline costs. The parameter state tree's
// own flush timer settles to 2 Hz per instance in the first seconds, so the measurement starts
// after 7 s. The framework's timer thread runs the timers that are due together, so how often it
// wakes depends on how their phases fall; take the median of a few runs:
//
//   build/bench/brimwell_bench --benchmark_filter=IdleInstances --benchmark_repetitions=3

#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// The framework's own message loop step (its Linux messaging), as its plug-in message thread uses it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int numInstances = 64;
constexpr int parametersPerInstance = 11;
constexpr int settleMilliseconds = 7000;
constexpr int measureMilliseconds = 5000;

/** The times the thread that the framework names "JUCE Timer" went to sleep and woke (its
    voluntary context switches; the involuntary ones count a busy machine's preemptions), or -1. */
long timerThreadSwitches()
{
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
    {
        if (task.getChildFile("comm").loadFileAsString().trim() != "JUCE Timer")
            continue;
        long switches = 0;
        std::ifstream status(task.getChildFile("status").getFullPathName().toStdString());
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                switches += std::stol(line.substr(line.find(':') + 1));
        return switches;
    }
    return -1;
}

struct Usage
{
    double cpuSeconds;
    long switches, timerWakeUps;
};

Usage usageNow()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto seconds = [](const timeval& t) { return (double)t.tv_sec + (double)t.tv_usec * 1e-6; };
    return {seconds(u.ru_utime) + seconds(u.ru_stime), u.ru_nvcsw, timerThreadSwitches()};
}

/** Runs the message loop for the interval, asleep until each message, as an application's loop
    is (the framework's timed loop wakes every millisecond to look, which would dominate). */
void runMessageLoopFor(int milliseconds)
{
    std::atomic<bool> done{false};
    std::thread waker(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            done = true;
            juce::MessageManager::callAsync([] {});
        });
    while (!done)
        juce::dispatchNextMessageOnSystemQueue(false);
    waker.join();
}

/** Per second, over the message loop running for the measuring interval. */
Usage idleCostPerSecond()
{
    const auto before = usageNow();
    runMessageLoopFor(measureMilliseconds);
    const auto after = usageNow();
    const double seconds = measureMilliseconds / 1000.0;
    return {(after.cpuSeconds - before.cpuSeconds) / seconds,
            (long)((after.switches - before.switches) / seconds),
            (long)((after.timerWakeUps - before.timerWakeUps) / seconds)};
}

/** A timer that only takes a flag, as a per-parameter poll would. */
struct PollingTimer final : juce::Timer
{
    void timerCallback() override { benchmark::DoNotOptimize(flag.exchange(false)); }
    std::atomic<bool> flag{false};
};

void IdleInstances(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // Made on a host thread while the message loop runs, as an LV2 host makes them: a message
    // thread held up by the making would bring every instance's timers into step.
    std::vector<std::unique_ptr<ZiruzozodAudioProcessor>> instances;
    std::atomic<bool> made{false};
    std::thread host(
        [&]
        {
            for (int i = 0; i < numInstances; ++i)
                instances.push_back(std::make_unique<ZiruzozodAudioProcessor>());
            made = true;
        });
    while (!made)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    host.join();
    runMessageLoopFor(settleMilliseconds);

    for (auto _ : state)
    {
        const auto asBuilt = idleCostPerSecond();

        // Each instance's timers start together, the instances spread over the period, as
        // instances made one after another start theirs.
        std::vector<std::unique_ptr<PollingTimer>> polls;
        for (int instance = 0; instance < numInstances; ++instance)
        {
            for (int parameter = 0; parameter < parametersPerInstance; ++parameter)
            {
                polls.push_back(std::make_unique<PollingTimer>());
                polls.back()->startTimer(100);
            }
            runMessageLoopFor(100 / numInstances + 1);
        }
        const auto baseline = idleCostPerSecond();
        polls.clear();

        state.counters["cpu_ms_per_s"] = asBuilt.cpuSeconds * 1000.0;
        state.counters["switches_per_s"] = (double)asBuilt.switches;
        state.counters["timer_wakeups_per_s"] = (double)asBuilt.timerWakeUps;
        state.counters["baseline_cpu_ms_per_s"] = baseline.cpuSeconds * 1000.0;
        state.counters["baseline_switches_per_s"] = (double)baseline.switches;
        state.counters["baseline_timer_wakeups_per_s"] = (double)baseline.timerWakeUps;
        const auto ratio = [](double a, double b) { return b > 0.0 ? a / b : 0.0; };
        state.counters["cpu_vs_baseline"] = ratio(baseline.cpuSeconds, asBuilt.cpuSeconds);
        state.counters["switches_vs_baseline"] = ratio((double)baseline.switches, (double)asBuilt.switches);
        state.counters["timer_wakeups_vs_baseline"] =
            ratio((double)baseline.timerWakeUps, (double)asBuilt.timerWakeUps);
    }
}
} // namespace

BENCHMARK(IdleInstances)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
