// The LV2 entry points the bundle exports: a thin layer around the framework's own, which are
// renamed in the framework's client (see the Brimwell_LV2 target in CMakeLists.txt).
//
// The framework's instantiate wants the bounded-block-length feature and the largest block as
// an atom:Int of exactly 4 bytes or an atom:Long; hosts in use state it as an 8-byte atom:Int,
// or not at all. Here the host's features and options are read as hosts give them and handed
// on in the one form the framework accepts. Blocks longer than the framework was prepared for
// are run in pieces, so the host's promise about block lengths is not needed.

#include "processor/PluginProcessor.h"

#include <lv2/atom/atom.h>
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wparentheses")
#include <lv2/atom/util.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

extern "C" const LV2_Descriptor* brimwell_framework_lv2_descriptor(uint32_t index);
extern "C" const LV2UI_Descriptor* brimwell_framework_lv2ui_descriptor(uint32_t index);

namespace
{
/** Prepared for when the host states no largest block; longer blocks run in pieces of it. */
constexpr int64_t defaultBlockLength = 8192;
/** A stated largest block above this prepares this much; longer blocks run in pieces. */
constexpr int64_t largestPreparedBlockLength = 65536;
/** What the framework writes in one block (parameter changes, a state change), with room. */
constexpr size_t pieceOutputBytes = 16384;

const LV2_Descriptor& framework()
{
    return *brimwell_framework_lv2_descriptor(0);
}

const void* findFeature(const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

/** The largest block the host states: an atom:Int or atom:Long of 4 or 8 bytes, positive. */
std::optional<int64_t> statedBlockLength(const LV2_Options_Option* options, const LV2_URID_Map& map)
{
    if (options == nullptr)
        return std::nullopt;

    const auto key = map.map(map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map.map(map.handle, LV2_ATOM__Int);
    const auto longType = map.map(map.handle, LV2_ATOM__Long);
    for (auto* option = options; option->value != nullptr; ++option)
    {
        if (option->key != key || (option->type != intType && option->type != longType))
            continue;
        int64_t value = 0;
        if (option->size == sizeof(int32_t))
        {
            int32_t narrow = 0;
            std::memcpy(&narrow, option->value, sizeof narrow);
            value = narrow;
        }
        else if (option->size == sizeof(int64_t))
        {
            std::memcpy(&value, option->value, sizeof value);
        }
        else
        {
            continue;
        }
        if (value > 0)
            return value;
    }
    return std::nullopt;
}

/** The number of audio ports: the framework numbers them first, inputs then outputs, from the
    processor's default layout. */
int numAudioPorts()
{
    const auto buses = ZiruzozodAudioProcessor::defaultBuses();
    int channels = 0;
    for (const auto* layouts : {&buses.inputLayouts, &buses.outputLayouts})
        for (const auto& bus : *layouts)
            channels += bus.defaultLayout.size();
    return channels;
}

//==============================================================================
/** One plug-in instance as the host sees it: the framework's instance and what running it in
    pieces needs. Everything is allocated here, before the host runs a block. */
class Instance
{
  public:
    Instance(LV2_Handle frameworkInstance, uint32_t preparedLength, const LV2_URID_Map& map)
        : inner(frameworkInstance), preparedBlockLength(preparedLength),
          ports((size_t)(numAudioPorts() + numFixedPorts), nullptr),
          pieceOutput(pieceOutputBytes / sizeof(uint64_t))
    {
        sequenceType = map.map(map.handle, LV2_ATOM__Sequence);
        emptyInput.atom.type = sequenceType;
        emptyInput.atom.size = sizeof(LV2_Atom_Sequence_Body);
    }

    ~Instance() { framework().cleanup(inner); }

    /** The framework's instance, for its state functions and its editor. */
    LV2_Handle frameworkInstance() const noexcept { return inner; }

    void connect(uint32_t port, void* data) noexcept
    {
        if (port < ports.size())
            ports[port] = data;
        framework().connect_port(inner, port, data);
    }

    void run(uint32_t numSamples) noexcept
    {
        if (numSamples <= preparedBlockLength)
        {
            framework().run(inner, numSamples);
            return;
        }

        auto* hostOutput = static_cast<LV2_Atom_Sequence*>(ports[outputSequencePort()]);
        const uint32_t hostOutputCapacity = hostOutput != nullptr ? hostOutput->atom.size : 0;
        if (hostOutput != nullptr && hostOutputCapacity >= sizeof(LV2_Atom_Sequence))
        {
            hostOutput->atom.type = sequenceType;
            hostOutput->body = {};
            lv2_atom_sequence_clear(hostOutput);
        }

        for (uint32_t start = 0; start < numSamples; start += preparedBlockLength)
        {
            const auto length = std::min(preparedBlockLength, numSamples - start);
            connectPiece(start);
            framework().run(inner, length);
            if (hostOutputCapacity >= sizeof(LV2_Atom_Sequence))
                appendPieceOutput(*hostOutput, hostOutputCapacity - (uint32_t)sizeof(LV2_Atom), start);
        }

        for (uint32_t port = 0; port < ports.size(); ++port)
            framework().connect_port(inner, port, ports[port]);
    }

  private:
    // After the audio ports: the input and output sequences, latency, free-wheeling, enabled.
    static constexpr int numFixedPorts = 5;
    size_t inputSequencePort() const noexcept { return ports.size() - numFixedPorts; }
    size_t outputSequencePort() const noexcept { return inputSequencePort() + 1; }

    /** Points the framework at one piece: the audio from `start` on, the host's events with the
        first piece only, and an output sequence of its own. */
    void connectPiece(uint32_t start) noexcept
    {
        for (uint32_t port = 0; port < inputSequencePort(); ++port)
            if (auto* audio = static_cast<float*>(ports[port]))
                framework().connect_port(inner, port, audio + start);

        framework().connect_port(inner, (uint32_t)inputSequencePort(),
                                 start == 0 ? ports[inputSequencePort()] : &emptyInput);

        auto* output = reinterpret_cast<LV2_Atom_Sequence*>(pieceOutput.data());
        output->atom.size = (uint32_t)pieceOutputBytes;
        output->atom.type = 0;
        framework().connect_port(inner, (uint32_t)outputSequencePort(), output);
    }

    /** Appends what the framework wrote for one piece to the host's output, at the piece's time. */
    void appendPieceOutput(LV2_Atom_Sequence& hostOutput, uint32_t capacity, uint32_t start) noexcept
    {
        auto* output = reinterpret_cast<LV2_Atom_Sequence*>(pieceOutput.data());
        if (output->atom.type != sequenceType || output->atom.size > pieceOutputBytes - sizeof(LV2_Atom))
            return;
        for (auto* event = lv2_atom_sequence_begin(&output->body);
             !lv2_atom_sequence_is_end(&output->body, output->atom.size, event);
             event = lv2_atom_sequence_next(event))
        {
            event->time.frames += start;
            lv2_atom_sequence_append_event(&hostOutput, capacity, event);
        }
    }

    LV2_Handle inner;
    const uint32_t preparedBlockLength;
    std::vector<void*> ports;
    LV2_URID sequenceType = 0;
    LV2_Atom_Sequence emptyInput{};
    std::vector<uint64_t> pieceOutput; // 64-bit words keep the atoms aligned

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Instance)
};

Instance& instanceOf(LV2_Handle handle)
{
    return *static_cast<Instance*>(handle);
}

//==============================================================================
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* hostFeatures)
{
    const auto* map = static_cast<const LV2_URID_Map*>(findFeature(hostFeatures, LV2_URID__map));
    if (map == nullptr || map->map == nullptr)
        return nullptr;

    const auto* hostOptions =
        static_cast<const LV2_Options_Option*>(findFeature(hostFeatures, LV2_OPTIONS__options));
    const auto stated = statedBlockLength(hostOptions, *map);
    const auto prepared = (int32_t)std::min(stated.value_or(defaultBlockLength), largestPreparedBlockLength);

    // The host's options with the largest block as a 4-byte atom:Int. The framework reads the
    // options and features only while it instantiates; it keeps a copy of the URID map.
    const auto maxBlockKey = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    std::vector<LV2_Options_Option> options;
    for (auto* option = hostOptions; option != nullptr && option->value != nullptr; ++option)
        if (option->key != maxBlockKey)
            options.push_back(*option);
    options.push_back({LV2_OPTIONS_INSTANCE, 0, maxBlockKey, (uint32_t)sizeof prepared,
                       map->map(map->handle, LV2_ATOM__Int), &prepared});
    options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});

    // Blocks are bounded here, by running longer ones in pieces.
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, options.data()};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    std::vector<const LV2_Feature*> features;
    for (auto* const* f = hostFeatures; f != nullptr && *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp((*f)->URI, LV2_OPTIONS__options) != 0 &&
            std::strcmp((*f)->URI, LV2_BUF_SIZE__boundedBlockLength) != 0)
            features.push_back(*f);
    features.push_back(&optionsFeature);
    features.push_back(&boundedFeature);
    features.push_back(nullptr);

    auto* inner = framework().instantiate(&framework(), sampleRate, bundlePath, features.data());
    if (inner == nullptr)
        return nullptr;
    return new Instance(inner, (uint32_t)prepared, *map);
}

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                           uint32_t flags, const LV2_Feature* const* features)
{
    const auto* frameworkState =
        static_cast<const LV2_State_Interface*>(framework().extension_data(LV2_STATE__interface));
    return frameworkState->save(instanceOf(handle).frameworkInstance(), store, state, flags, features);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t flags, const LV2_Feature* const* features)
{
    const auto* frameworkState =
        static_cast<const LV2_State_Interface*>(framework().extension_data(LV2_STATE__interface));
    return frameworkState->restore(instanceOf(handle).frameworkInstance(), retrieve, state, flags, features);
}

/** What the build's Turtle generator asks the descriptor for: a function that writes the bundle's
    description beside the library. */
struct TurtleRecall
{
    int (*doRecall)(const char* libraryPath);
};
constexpr auto turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

/** The framework's description with only the URID map required: without options or the
    bounded-block-length feature this entry point still makes an instance, and lilv hosts
    refuse a plug-in whose required features they lack before they try. */
int writeTurtle(const char* libraryPath)
{
    const auto* frameworkRecall =
        static_cast<const TurtleRecall*>(framework().extension_data(turtleRecallUri));
    if (const auto result = frameworkRecall->doRecall(libraryPath); result != 0)
        return result;

    const auto path = juce::String::fromUTF8(libraryPath);
    const auto library = juce::File::isAbsolutePath(path)
                             ? juce::File(path)
                             : juce::File::getCurrentWorkingDirectory().getChildFile(path);
    const auto dsp = library.getSiblingFile("dsp.ttl");
    const auto text = dsp.loadFileAsString();
    const juce::String required = "\tlv2:requiredFeature\n\t\turid:map ,\n\t\topts:options ,\n"
                                  "\t\tbufs:boundedBlockLength ;\n";
    if (!text.contains(required))
    {
        std::cerr << "dsp.ttl: the framework's required features are not where expected\n";
        return 1;
    }
    const juce::String optional =
        "\tlv2:requiredFeature\n\t\turid:map ;\n"
        "\tlv2:optionalFeature\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n";
    return dsp.replaceWithText(text.replace(required, optional)) ? 0 : 1;
}

const void* extensionData(const char* uri)
{
    // The state functions take the instance, and the Turtle description states what this entry
    // point needs; everything else is the framework's own.
    static const LV2_State_Interface state{saveState, restoreState};
    static const TurtleRecall recall{writeTurtle};
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return framework().extension_data(uri) != nullptr ? &state : nullptr;
    if (std::strcmp(uri, turtleRecallUri) == 0)
        return framework().extension_data(uri) != nullptr ? &recall : nullptr;
    return framework().extension_data(uri);
}

//==============================================================================
LV2UI_Handle instantiateEditor(const LV2UI_Descriptor* descriptor, const char* pluginUri,
                               const char* bundlePath, LV2UI_Write_Function write,
                               LV2UI_Controller controller, LV2UI_Widget* widget,
                               const LV2_Feature* const* hostFeatures)
{
    // The editor reaches the framework's instance through instance access.
    LV2_Feature instanceAccess{LV2_INSTANCE_ACCESS_URI, nullptr};
    std::vector<const LV2_Feature*> features;
    for (auto* const* f = hostFeatures; f != nullptr && *f != nullptr; ++f)
    {
        if ((*f)->URI != nullptr && std::strcmp((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 &&
            (*f)->data != nullptr)
        {
            instanceAccess.data = instanceOf((*f)->data).frameworkInstance();
            features.push_back(&instanceAccess);
        }
        else
        {
            features.push_back(*f);
        }
    }
    features.push_back(nullptr);

    return brimwell_framework_lv2ui_descriptor(0)->instantiate(descriptor, pluginUri, bundlePath, write,
                                                               controller, widget, features.data());
}
} // namespace

//==============================================================================
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor{
        framework().URI,
        instantiate,
        [](LV2_Handle h, uint32_t port, void* data) { instanceOf(h).connect(port, data); },
        [](LV2_Handle h) { framework().activate(instanceOf(h).frameworkInstance()); },
        [](LV2_Handle h, uint32_t numSamples) { instanceOf(h).run(numSamples); },
        [](LV2_Handle h) { framework().deactivate(instanceOf(h).frameworkInstance()); },
        [](LV2_Handle h) { delete &instanceOf(h); },
        extensionData};
    return &descriptor;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    const auto* editor = brimwell_framework_lv2ui_descriptor(index);
    if (editor == nullptr)
        return nullptr;

    static const LV2UI_Descriptor descriptor{editor->URI, instantiateEditor, editor->cleanup,
                                             editor->port_event, editor->extension_data};
    return &descriptor;
}
