// The built LV2 bundle loaded as hosts of different kinds load it: the largest block stated as a
// 4-byte or 8-byte atom:Int or as an atom:Long, not stated at all, with or without the
// bounded-block-length feature. Each must run, take blocks longer than it was told, sound like
// the others and keep its state.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wparentheses", "-Wcast-align", "-Wsign-conversion", "-Wshadow")
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// The bundle's ports, as its Turtle description numbers them.
enum Port : uint32_t
{
    audioInLeft,
    audioInRight,
    audioOutLeft,
    audioOutRight,
    eventsIn,
    eventsOut,
    latency,
    freeWheeling,
    enabled
};

constexpr double sampleRate = 48000.0;
constexpr int64_t statedMaximum = 256;
constexpr size_t eventBufferBytes = 16384;
const char* const driveUri = "https://calvorra.example/plugins/brimwell:driveKnob";

const LV2_Descriptor& bundleDescriptor()
{
    static const LV2_Descriptor* descriptor = []() -> const LV2_Descriptor*
    {
        // Kept loaded: the plug-in's message thread lives as long as the process.
        void* library = dlopen(BRIMWELL_LV2_PATH "/libBrimwell.so", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return nullptr;
        auto* entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
        return entry != nullptr ? entry(0) : nullptr;
    }();
    if (descriptor == nullptr)
        throw std::runtime_error(std::string("no LV2 descriptor in ") + BRIMWELL_LV2_PATH);
    return *descriptor;
}

/** The host's URID map: every URI gets the next number. */
struct UridMap
{
    std::vector<std::string> uris;
    LV2_URID_Map feature{this,
                         [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
                         {
                             auto& self = *static_cast<UridMap*>(h);
                             for (size_t i = 0; i < self.uris.size(); ++i)
                                 if (self.uris[i] == uri)
                                     return (LV2_URID)(i + 1);
                             self.uris.emplace_back(uri);
                             return (LV2_URID)self.uris.size();
                         }};

    LV2_URID operator()(const char* uri) { return feature.map(feature.handle, uri); }
};

enum class Stated
{
    int4,
    int8,
    long8,
    nothing
};

struct HostVariant
{
    const char* name;
    Stated stated;
    int64_t maximum;
    bool boundedBlockLength;
};

/** The features and options a host of one variant passes, and their storage. */
struct HostFeatures
{
    HostFeatures(UridMap& map, const HostVariant& variant, bool withMap)
    {
        const auto narrow = (int32_t)variant.maximum;
        const uint32_t size = variant.stated == Stated::int4 ? 4 : 8;
        std::memcpy(maximumBytes, size == 4 ? (const void*)&narrow : &variant.maximum, size);
        const auto type = map(variant.stated == Stated::long8 ? LV2_ATOM__Long : LV2_ATOM__Int);
        const auto key = map(LV2_BUF_SIZE__maxBlockLength);
        if (variant.stated != Stated::nothing)
            options.push_back({LV2_OPTIONS_INSTANCE, 0, key, size, type, maximumBytes});
        // Such hosts state the usual block length alike, which is no maximum.
        options.push_back(
            {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__nominalBlockLength), size, type, maximumBytes});
        options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});

        if (withMap)
            list.push_back(&mapFeature);
        list.push_back(&optionsFeature);
        if (variant.boundedBlockLength)
            list.push_back(&boundedFeature);
        list.push_back(nullptr);
        mapFeature.data = &map.feature;
        optionsFeature.data = options.data();
    }

    alignas(8) unsigned char maximumBytes[8]{};
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, nullptr};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    std::vector<const LV2_Feature*> list;
};

/** What the plug-in stores through the state interface. */
struct StoredState
{
    struct Value
    {
        uint32_t type;
        std::vector<char> bytes;
        bool operator==(const Value& o) const { return type == o.type && bytes == o.bytes; }
    };
    std::map<uint32_t, Value> values;
};

/** One instance driven as a host drives it, its output audio collected. */
class HostedInstance
{
  public:
    HostedInstance(UridMap& mapIn, const HostVariant& variant) : map(mapIn), features(map, variant, true)
    {
        handle = descriptor.instantiate(&descriptor, sampleRate, BRIMWELL_LV2_PATH, features.list.data());
        if (handle == nullptr)
            return;
        float* audio[] = {inLeft.data(), inRight.data(), outLeft.data(), outRight.data()};
        for (uint32_t port = audioInLeft; port <= audioOutRight; ++port)
            descriptor.connect_port(handle, port, audio[port]);
        descriptor.connect_port(handle, eventsIn, eventsInBuffer.data());
        descriptor.connect_port(handle, eventsOut, eventsOutBuffer.data());
        descriptor.connect_port(handle, latency, &latencyValue);
        descriptor.connect_port(handle, freeWheeling, &freeWheelingValue);
        descriptor.connect_port(handle, enabled, &enabledValue);
        descriptor.activate(handle);
    }

    ~HostedInstance()
    {
        if (handle != nullptr)
        {
            descriptor.deactivate(handle);
            descriptor.cleanup(handle);
        }
    }

    bool exists() const { return handle != nullptr; }

    /** Runs one block of a fixed test signal from where the last block ended, with the drive set
        at the block's start when `drive` is given; returns the events the block sent back. */
    int run(uint32_t length, std::optional<float> drive = std::nullopt)
    {
        for (uint32_t i = 0; i < length; ++i, ++position)
        {
            inLeft[i] = 0.5f * std::sin(0.031f * (float)position);
            inRight[i] = 0.3f * std::sin(0.017f * (float)position) + 0.1f;
        }
        writeInputEvents(drive);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(eventsOutBuffer.data());
        out->atom.size = (uint32_t)eventBufferBytes;
        descriptor.run(handle, length);
        input[0].insert(input[0].end(), inLeft.begin(), inLeft.begin() + length);
        input[1].insert(input[1].end(), inRight.begin(), inRight.begin() + length);
        output[0].insert(output[0].end(), outLeft.begin(), outLeft.begin() + length);
        output[1].insert(output[1].end(), outRight.begin(), outRight.begin() + length);

        int events = 0;
        for (auto* event = lv2_atom_sequence_begin(&out->body);
             !lv2_atom_sequence_is_end(&out->body, out->atom.size, event);
             event = lv2_atom_sequence_next(event))
        {
            EXPECT_LT(event->time.frames, (int64_t)length);
            ++events;
        }
        return events;
    }

    StoredState save()
    {
        StoredState state;
        const auto status = stateInterface().save(
            handle,
            [](LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
            {
                const auto* bytes = static_cast<const char*>(value);
                static_cast<StoredState*>(h)->values[key] = {type, std::vector<char>(bytes, bytes + size)};
                return LV2_STATE_SUCCESS;
            },
            &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        EXPECT_EQ(status, LV2_STATE_SUCCESS);
        return state;
    }

    LV2_State_Status restore(StoredState& state)
    {
        return stateInterface().restore(
            handle,
            [](LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
            {
                auto& values = static_cast<StoredState*>(h)->values;
                const auto found = values.find(key);
                if (found == values.end())
                    return nullptr;
                *size = found->second.bytes.size();
                *type = found->second.type;
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return found->second.bytes.data();
            },
            &state, 0, nullptr);
    }

    /** Both channels, each from the first block on. */
    std::vector<float> input[2], output[2];

  private:
    static constexpr size_t longestBlock = 16384;

    const LV2_State_Interface& stateInterface() const
    {
        const auto* state =
            static_cast<const LV2_State_Interface*>(descriptor.extension_data(LV2_STATE__interface));
        if (state == nullptr)
            throw std::runtime_error("no state interface");
        return *state;
    }

    void writeInputEvents(std::optional<float> drive)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map.feature);
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(eventsInBuffer.data()),
                                  eventBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        if (drive)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &object, 0, map(LV2_PATCH__Set));
            lv2_atom_forge_key(&forge, map(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge, map(driveUri));
            lv2_atom_forge_key(&forge, map(LV2_PATCH__value));
            lv2_atom_forge_float(&forge, *drive);
            lv2_atom_forge_pop(&forge, &object);
        }
        lv2_atom_forge_pop(&forge, &sequence);
    }

    const LV2_Descriptor& descriptor = bundleDescriptor();
    UridMap& map;
    HostFeatures features;
    LV2_Handle handle = nullptr;
    std::vector<float> inLeft = std::vector<float>(longestBlock), inRight = inLeft, outLeft = inLeft,
                       outRight = inLeft;
    std::vector<uint64_t> eventsInBuffer = std::vector<uint64_t>(eventBufferBytes / 8),
                          eventsOutBuffer = eventsInBuffer;
    float latencyValue = -1.0f, freeWheelingValue = 0.0f, enabledValue = 1.0f;
    int64_t position = 0;
};

const HostVariant conforming{"Int4", Stated::int4, statedMaximum, true};

const HostVariant variants[] = {
    conforming,
    {"Int8", Stated::int8, statedMaximum, true},
    {"Long", Stated::long8, statedMaximum, true},
    {"NoBoundedBlockLength", Stated::int4, statedMaximum, false},
    {"NoMaximum", Stated::nothing, statedMaximum, true},
    {"Int4AboveEveryBlock", Stated::int4, 16384, true},
    // Stated values that cannot be prepared for: as if none was stated, or the largest prepared.
    {"Int4Zero", Stated::int4, 0, true},
    {"LongBeyondAnyBuffer", Stated::long8, int64_t(1) << 40, true},
};

struct HostRun
{
    std::vector<float> input, output;
    int eventsAfterRestore = 0;
};

enum class FirstBlock
{
    none,
    longerThanStated,
    sameSamplesInStatedBlocks
};

/** Runs one host of the variant through its blocks: first either a long block while the fades
    that follow preparation and the first network choice still run (each piece of it steps them),
    the same samples in blocks of the stated maximum, or nothing; then blocks within every
    maximum until the fades have ended, a block with a drive change, and blocks longer than any
    stated maximum and than the default one. The state saved then is restored into a new
    instance, which must save the same and report the change to the host. */
HostRun runVariant(const HostVariant& variant, FirstBlock first)
{
    UridMap map;
    HostedInstance instance(map, variant);
    EXPECT_TRUE(instance.exists()) << variant.name;
    if (!instance.exists())
        return {};

    constexpr uint32_t longBlock = 700;
    if (first == FirstBlock::longerThanStated)
        instance.run(longBlock);
    if (first == FirstBlock::sameSamplesInStatedBlocks)
        for (uint32_t done = 0; done < longBlock; done += (uint32_t)statedMaximum)
            instance.run(std::min(longBlock - done, (uint32_t)statedMaximum));
    for (int block = 0; block < 16; ++block)
        instance.run(64);
    instance.run(700, 0.8f);
    instance.run(9000);
    instance.run(100);

    auto saved = instance.save();
    HostedInstance restored(map, variant);
    EXPECT_TRUE(restored.exists()) << variant.name;
    const auto fresh = restored.save();
    EXPECT_FALSE(fresh.values == saved.values) << variant.name << ": the drive change is not in the state";
    EXPECT_EQ(restored.restore(saved), LV2_STATE_SUCCESS) << variant.name;
    EXPECT_TRUE(restored.save().values == saved.values) << variant.name;
    const auto bothChannels = [](const std::vector<float>(&channels)[2])
    {
        auto joined = channels[0];
        joined.insert(joined.end(), channels[1].begin(), channels[1].end());
        return joined;
    };
    return {bothChannels(instance.input), bothChannels(instance.output), restored.run(700)};
}

TEST(Lv2HostVariants, EachVariantRunsLongBlocksSoundsAlikeAndKeepsItsState)
{
    // A block longer than the host stated runs as the host's blocks of the stated maximum would,
    // fade steps included; hosts that state other maximums differ only in the fade steps taken
    // by a long block while the fades run.
    const HostRun references[] = {runVariant(conforming, FirstBlock::none),
                                  runVariant(conforming, FirstBlock::sameSamplesInStatedBlocks)};
    for (const auto& reference : references)
    {
        ASSERT_FALSE(reference.output.empty());
        EXPECT_NE(reference.output, reference.input) << "the plug-in left the audio as it was";
        EXPECT_GT(reference.eventsAfterRestore, 0) << "a restored state reports itself to the host";
    }

    for (const auto& variant : variants)
    {
        SCOPED_TRACE(variant.name);
        const bool sameMaximum = variant.stated != Stated::nothing && variant.maximum == statedMaximum;
        const auto& reference = references[sameMaximum ? 1 : 0];
        const auto run = runVariant(variant, sameMaximum ? FirstBlock::longerThanStated : FirstBlock::none);
        if (run.output.size() != reference.output.size())
        {
            ADD_FAILURE() << "ran " << run.output.size() << " samples, not " << reference.output.size();
            continue;
        }
        size_t differing = 0;
        for (size_t i = 0; i < run.output.size(); ++i)
            if (run.output[i] != reference.output[i])
                ++differing;
        EXPECT_EQ(differing, 0u) << "samples unlike the conforming host's";
        EXPECT_EQ(run.eventsAfterRestore, reference.eventsAfterRestore);
    }
}

TEST(Lv2HostVariants, AHostWithoutUridMapGetsNoInstance)
{
    UridMap map;
    HostFeatures features(map, conforming, false);
    const auto& descriptor = bundleDescriptor();
    EXPECT_EQ(descriptor.instantiate(&descriptor, sampleRate, BRIMWELL_LV2_PATH, features.list.data()),
              nullptr);
}
} // namespace
