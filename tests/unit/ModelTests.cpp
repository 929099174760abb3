// The network instance and its model-file loader, and the pair pass over two instances.

#include "AllocationCounter.h"
#include "model/RT_LSTM.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using json = nlohmann::json;

// Wraps the text's bytes, without a terminating zero, in the block type that load_json takes.
juce::MemoryBlock bytesOf(const std::string& text)
{
    return {text.data(), text.size()};
}

// A failed read is recorded as a non-fatal failure naming the path. The empty block is still
// returned, so the caller goes on and fails again in the parser or loader.
juce::MemoryBlock readFile(const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE(file.loadFileAsData(block)) << file.getFullPathName();
    return block;
}

/** A model file of the shipped form with every weight from `weight(key, row, column)`. */
json makeModel(int inputSize, const std::function<float(const std::string&, int, int)>& weight)
{
    // Builds a numRows by numColumns nested array, asking weight for every (key, row, column) in
    // row order.
    auto rows = [&](const std::string& key, int numRows, int numColumns)
    {
        json value = json::array();
        for (int r = 0; r < numRows; ++r)
        {
            json row = json::array();
            for (int c = 0; c < numColumns; ++c)
                row.push_back(weight(key, r, c));
            value.push_back(row);
        }
        return value;
    };
    // Builds a flat array of size values; weight is asked with column 0 for each of them.
    auto vector = [&](const std::string& key, int size)
    {
        json value = json::array();
        for (int i = 0; i < size; ++i)
            value.push_back(weight(key, i, 0));
        return value;
    };

    json model;
    // Only input_size varies here. The model and skip entries keep the shipped form, and
    // IgnoresLayoutNumberFormatAndUnreadEntries shows the loader does not depend on them.
    model["model_data"] = {{"model", "SimpleRNN"}, {"input_size", inputSize}, {"skip", 1}};
    // The 160 rows are four gates of 40 units each, as ConditionedCallRampsOverOneCall relies on
    // with gate = r / 40. For inputSize 1 the entries hold 160 + 6400 + 160 + 160 + 40 + 1 = 6921
    // numbers, the count ModelFiles checks.
    model["state_dict"] = {{"rec.weight_ih_l0", rows("rec.weight_ih_l0", 160, inputSize)},
                           {"rec.weight_hh_l0", rows("rec.weight_hh_l0", 160, 40)},
                           {"rec.bias_ih_l0", vector("rec.bias_ih_l0", 160)},
                           {"rec.bias_hh_l0", vector("rec.bias_hh_l0", 160)},
                           {"lin.weight", rows("lin.weight", 1, 40)},
                           {"lin.bias", vector("lin.bias", 1)}};
    return model;
}

/** Small pseudo-random weights, the same for every call with the same seed. */
json randomModel(int inputSize, unsigned seed)
{
    // A seeded generator repeats its sequence. The lambda ignores key and position, so each weight
    // is simply the next draw in the order makeModel asks for them, each in [-0.15, 0.15).
    juce::Random random((juce::int64)seed);
    return makeModel(inputSize,
                     [&](const std::string&, int, int) { return 0.3f * (random.nextFloat() - 0.5f); });
}

// Takes the samples by value and processes that copy in place, so the caller's input stays intact
// for comparison with the returned output.
std::vector<float> run(RT_LSTM& network, std::vector<float> samples)
{
    network.process(samples.data(), samples.data(), (int)samples.size());
    return samples;
}

// Round-trips the model through its text form, so every test loads through the same path as a real
// file.
std::unique_ptr<RT_LSTM> loaded(const json& model)
{
    auto network = std::make_unique<RT_LSTM>();
    network->load_json(bytesOf(model.dump()));
    return network;
}

// The sum of two sines, at most 0.7 in magnitude, identical on every call for the same n.
std::vector<float> someInput(int n)
{
    std::vector<float> x((size_t)n);
    for (int i = 0; i < n; ++i)
        x[(size_t)i] = 0.5f * std::sin(0.05f * (float)i) + 0.2f * std::sin(0.31f * (float)i);
    return x;
}
} // namespace

//==============================================================================
TEST(ModelLoader, MalformedFilesThrowTheJsonLibrarysErrors)
{
    // Every malformed case below is derived from a copy of this one valid 1-input model, so each
    // case differs from a loadable file in just one place.
    const auto valid = randomModel(1, 1);
    auto without = [&](const std::string& key)
    {
        auto m = valid;
        m["state_dict"].erase(key);
        return m.dump();
    };
    // The pointer addresses nested entries, so "/state_dict/rec.weight_hh_l0/4" replaces row 4 and
    // "/state_dict/lin.weight/0/3" replaces element 3 of row 0.
    auto with = [&](const std::string& pointer, json value)
    {
        auto m = valid;
        m[json::json_pointer(pointer)] = std::move(value);
        return m.dump();
    };

    // Each kind names the exception type of the json library that the case must raise.
    enum Kind
    {
        parse,
        type,
        range
    };
    // message must occur as a substring of what(); parse cases leave it empty because their
    // messages are not checked.
    struct Case
    {
        const char* what;
        std::string text;
        Kind kind;
        const char* message;
    };
    // The short-entry cases expect out_of_range whose message names the entry, for rows that are
    // too few even when each row has full length.
    const Case cases[] = {
        {"empty text", "", parse, ""},
        {"syntax error", "{\"model_data\":", parse, ""},
        {"comment", "/* c */" + valid.dump(), parse, ""},
        {"text after the document", valid.dump() + " x", parse, ""},
        {"input count as a string", with("/model_data/input_size", "1"), type,
         "type must be number, but is string"},
        {"input count null", with("/model_data/input_size", nullptr), type,
         "type must be number, but is null"},
        {"input count an array", with("/model_data/input_size", json::array()), type,
         "type must be number, but is array"},
        {"no state_dict",
         [&]
         {
             auto m = valid;
             m.erase("state_dict");
             return m.dump();
         }(),
         range, "key 'state_dict' not found"},
        {"no input weights", without("rec.weight_ih_l0"), range, "key 'rec.weight_ih_l0' not found"},
        {"no recurrent weights", without("rec.weight_hh_l0"), range, "key 'rec.weight_hh_l0' not found"},
        {"no input bias", without("rec.bias_ih_l0"), range, "key 'rec.bias_ih_l0' not found"},
        {"no recurrent bias", without("rec.bias_hh_l0"), range, "key 'rec.bias_hh_l0' not found"},
        {"no dense weights", without("lin.weight"), range, "key 'lin.weight' not found"},
        {"no dense bias", without("lin.bias"), range, "key 'lin.bias' not found"},
        {"state_dict an array", with("/state_dict", json::array()), type, "cannot use at() with array"},
        {"weight entry a number", with("/state_dict/rec.weight_hh_l0", 3), type,
         "type must be array, but is number"},
        {"weight row a string", with("/state_dict/rec.weight_hh_l0/4", "x"), type,
         "type must be array, but is string"},
        {"bias an object", with("/state_dict/rec.bias_ih_l0", json::object()), type,
         "type must be array, but is object"},
        {"weight element a string", with("/state_dict/lin.weight/0/3", "0.1"), type,
         "type must be number, but is string"},
        {"weight element null", with("/state_dict/rec.bias_hh_l0/7", nullptr), type,
         "type must be number, but is null"},
        {"too few gate rows", with("/state_dict/rec.weight_hh_l0", json::array({json::array({0.1})})), range,
         "rec.weight_hh_l0"},
        {"too few gate rows, each of full length",
         with("/state_dict/rec.weight_hh_l0", json::array({std::vector<double>(40, 0.1)})), range,
         "rec.weight_hh_l0"},
        {"short bias", with("/state_dict/rec.bias_hh_l0", json::array({0.1, 0.2})), range, "rec.bias_hh_l0"},
        {"no model_data",
         [&]
         {
             auto m = valid;
             m.erase("model_data");
             return m.dump();
         }(),
         range, "key 'model_data' not found"},
        {"document an array", "[1, 2]", type, "cannot use at() with array"},
    };

    // Each case gets a fresh network, so a partial load from one case cannot affect the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RT_LSTM network;
        // If load_json returns, the case fails. An exception of any other type escapes this try,
        // and the test framework reports it as a failure.
        try
        {
            network.load_json(bytesOf(c.text));
            ADD_FAILURE() << "loaded without error";
        }
        catch (const json::parse_error&)
        {
            // Only the kind is checked for parse errors; their wording is left to the library.
            EXPECT_EQ(c.kind, parse);
        }
        catch (const json::type_error& e)
        {
            EXPECT_EQ(c.kind, type);
            // A substring match, so the library's error prefix and id may vary.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        catch (const json::out_of_range& e)
        {
            EXPECT_EQ(c.kind, range);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The input_size entry alone picks the network. 1.9 becomes 1 and true becomes 1, while false, 0,
// 4 and -1 load with no state_dict at all and leave the network empty.
TEST(ModelLoader, InputCountChoosesTheNetworkAndOthersLoadNothing)
{
    struct Case
    {
        json inputSize;
        int expected;
        bool loadsWeights; // into the 1-input network
    };
    // Each case gives the value written as input_size, the input_size the network must report, and
    // whether weights load.
    const Case cases[] = {{1, 1, true},  {1.9, 1, true}, {true, 1, true}, {false, 0, false},
                          {0, 0, false}, {4, 4, false},  {-1, -1, false}};

    const auto x = someInput(64);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.inputSize.dump());
        auto model = randomModel(1, 2);
        // Replaces the value with one of another json type or number.
        model["model_data"]["input_size"] = c.inputSize;
        if (!c.loadsWeights)
            model.erase("state_dict"); // need not exist

        auto network = loaded(model);
        EXPECT_EQ(network->input_size, c.expected);

        // The input is a 64-sample signal that is not all zero, so a loaded network must change at
        // least one sample.
        const auto y = run(*network, x);
        if (c.loadsWeights)
            EXPECT_NE(y, x);
        else
            EXPECT_EQ(y, x) << "an empty network passes its input unchanged";
    }
}

// The reference and the variant differ only in things the loader must not read or care about, so
// their outputs must be bit-identical.
TEST(ModelLoader, IgnoresLayoutNumberFormatAndUnreadEntries)
{
    auto model = randomModel(1, 3);
    // Sets 1.0 so that the variant's integer 1 is exactly the same value in another number form.
    model["state_dict"]["rec.weight_ih_l0"][0][0] = 1.0;
    const auto reference = loaded(model);

    auto variant = model;
    variant["model_data"]["skip"] = 0;
    variant["model_data"].erase("model");
    variant["extra"] = {{"anything", json::array({1, 2})}};
    variant["state_dict"]["rec.weight_ih_l0"][0][0] = 1;         // an integer weight
    variant["state_dict"]["rec.weight_ih_l0"][0].push_back(7.0); // longer rows are read as far as needed

    RT_LSTM spaced;
    // dump(2) indents by two spaces, and the surrounding spaces, CR, LF and tab must be accepted
    // as whitespace.
    spaced.load_json(bytesOf("\n  " + variant.dump(2) + "\r\n\t "));

    const auto x = someInput(300);
    // Compared exactly, not within a tolerance: the same weights must give the same floats.
    EXPECT_EQ(run(spaced, x), run(*reference, x));
}

//==============================================================================
TEST(ModelNetwork, AgreesWithPyTorchAcrossUnevenCallsAndAfterReset)
{
    // The fixture holds a model path, an input signal and the output the reference framework gave
    // for it.
    const auto fixture =
        json::parse(readFile(juce::File(BRIMWELL_TEST_DATA_DIR).getChildFile("torch_reference.json"))
                        .toString()
                        .toStdString());
    const auto modelPath = fixture["model"].get<std::string>();
    // A relative model path is resolved against the source tree, an absolute one is used as it
    // stands.
    const auto modelFile = juce::File::isAbsolutePath(modelPath)
                               ? juce::File(modelPath)
                               : juce::File(BRIMWELL_SOURCE_DIR).getChildFile(modelPath);
    const auto input = fixture["input"].get<std::vector<float>>();
    const auto expected = fixture["output"].get<std::vector<float>>();
    ASSERT_EQ(input.size(), expected.size());

    RT_LSTM network;
    network.load_json(readFile(modelFile));

    // Splits the input into calls whose lengths cycle through callLengths. Even-numbered calls
    // copy their part into output and process it in place, odd ones read input and write output,
    // so both aliased and separate buffers are covered. With {1, 7, 0, ...}, call 0 handles sample
    // 0 in place, call 1 samples 1 to 7 from input, and call 2 handles no samples.
    auto check = [&](const std::vector<int>& callLengths)
    {
        std::vector<float> output(input.size(), 0.0f);
        size_t start = 0;
        // A zero-length call leaves start where it is but advances call, so the loop still moves
        // on to the next length.
        for (size_t call = 0; start < input.size(); ++call)
        {
            // The final call is cut down to whatever samples remain.
            const auto n = std::min(input.size() - start, (size_t)callLengths[call % callLengths.size()]);
            if (call % 2 == 0)
            {
                std::copy_n(input.begin() + (long)start, n, output.begin() + (long)start);
                network.process(output.data() + start, output.data() + start, (int)n); // in place
            }
            else
            {
                network.process(input.data() + start, output.data() + start, (int)n);
            }
            start += n;
        }
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR(output[i], expected[i], 1e-5f) << "sample " << i;
    };

    // The state carries across calls, so the output matches the reference only if each call
    // resumes exactly where the previous one stopped.
    check({1, 7, 0, 480, 13, 1024, 3});
    network.reset();
    // After reset, a single long call must reproduce the same reference, so reset must restore the
    // starting state.
    check({4000});
}

TEST(ModelNetwork, ConditionedCallRampsOverOneCall)
{
    // A 2-input network whose output is tanh(tanh(v)) for a zero sample: the second input can be read back.
    auto model =
        makeModel(2,
                  [](const std::string& key, int r, int c)
                  {
                      // Rows 0-39 are gate 0, 40-79 gate 1, 80-119 gate 2 and 120-159 gate 3. Only
                      // unit 0 of gate 2 reads the second input column, with weight 1.
                      const int gate = r / 40;
                      if (key == "rec.weight_ih_l0")
                          return (gate == 2 && r % 40 == 0 && c == 1) ? 1.0f : 0.0f;
                      // Biases of ±30 and -100 drive the gate sigmoids to almost exactly 1 or 0.
                      if (key == "rec.bias_ih_l0")
                          return gate == 1
                                     ? -100.0f
                                     : (gate == 2 ? 0.0f : 30.0f); // forget off, input and output gates open
                      // The dense layer reads only unit 0, so the output is that unit's hidden
                      // value.
                      if (key == "lin.weight")
                          return c == 0 ? 1.0f : 0.0f;
                      // Recurrent weights and the rest stay zero, so each sample depends only on
                      // its own inputs, and the closed forget gate drops the previous cell value.
                      return 0.0f;
                  });
    auto network = loaded(model);
    ASSERT_EQ(network->input_size, 2);

    // Feeds zero samples, so only the second input drives the output, and applying atanh twice
    // recovers that input for each sample.
    auto secondInputs = [&](float condition, int n)
    {
        std::vector<float> y((size_t)n, 0.0f);
        network->process(y.data(), condition, y.data(), n);
        for (auto& v : y)
            v = std::atanh(std::atanh(v));
        return y;
    };
    auto expectNear = [](const std::vector<float>& actual, const std::vector<float>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 2e-5f) << "sample " << i;
    };

    // Starting from 0, the value reaches 0.3 over the four samples in equal steps of 0.075.
    expectNear(secondInputs(0.3f, 4), {0.075f, 0.15f, 0.225f, 0.3f});
    // Once reached, the value stays flat for the whole call.
    expectNear(secondInputs(0.3f, 3), {0.3f, 0.3f, 0.3f});
    // From 0.3 to 0.5 over two samples, the steps are 0.1 each.
    expectNear(secondInputs(0.5f, 2), {0.4f, 0.5f});

    // A call without samples only moves the value: the next call starts from it.
    std::vector<float> none(1, 9.0f);
    // No sample is written, but the value becomes 0.1. If it did not, the next call would ramp
    // from 0.5 instead of staying flat.
    network->process(none.data(), 0.1f, none.data(), 0);
    EXPECT_EQ(none[0], 9.0f);
    expectNear(secondInputs(0.1f, 2), {0.1f, 0.1f});
}

TEST(ModelNetwork, StateBehaviour)
{
    const auto model = randomModel(1, 4);
    const auto x = someInput(500);

    auto a = loaded(model);
    auto b = loaded(model);
    // Two networks from the same file must give bit-identical output for the same samples.
    const auto fresh = run(*a, x);
    EXPECT_EQ(run(*b, x), fresh) << "same file, same samples, same output";

    // The second run starts from the state left by the first, so its output must differ from
    // fresh.
    EXPECT_NE(run(*a, x), fresh) << "the state carries over from one call to the next";
    a->reset();
    EXPECT_EQ(run(*a, x), fresh) << "after reset the network starts afresh";

    std::vector<float> untouched(8, 5.0f);
    // A call of zero samples must leave the output buffer untouched.
    a->process(x.data(), untouched.data(), 0);
    EXPECT_EQ(untouched, std::vector<float>(8, 5.0f));
    // a and b have each run x once since their last fresh start, so their next runs must agree
    // exactly.
    EXPECT_EQ(run(*a, x), run(*b, x)) << "a call of zero samples changes nothing";

    RT_LSTM empty;
    EXPECT_EQ(run(empty, x), x) << "a new network passes its input unchanged";
}

TEST(ModelNetwork, ProcessCallsAllocateNothing)
{
    auto network = loaded(randomModel(1, 5));
    auto conditioned = loaded(randomModel(2, 6));
    std::vector<float> buffer = someInput(4096);

    {
        // Exactly two allocations must be seen here: the vector's through new and the block's
        // through malloc.
        AllocationCounter
            probe; // the hook must see both kinds of allocation, or the check below proves nothing
        std::vector<float> viaNew(16);
        juce::MemoryBlock viaMalloc(16); // the framework allocates with malloc
        EXPECT_EQ(probe.count(), 2u);
    }

    AllocationCounter allocations;
    // Block sizes from 1 to 200 all fit in the 4096-sample buffer, which is reused in place each
    // time.
    for (int block = 1; block <= 200; ++block)
    {
        network->process(buffer.data(), buffer.data(), block);
        // The second input changes on every block, so each call has a new value to move towards.
        conditioned->process(buffer.data(), 0.1f + 0.001f * (float)block, buffer.data(), block);
    }
    // reset is inside the counted region as well, so it must not allocate either.
    network->reset();
    EXPECT_EQ(allocations.count(), 0u);
}

//==============================================================================
TEST(ModelFiles, All25CompiledInFilesHaveTheShippedForm)
{
    // ordered_json keeps the file's key order, so this list checks the order of the model_data
    // entries, not just their presence.
    const std::vector<std::string> modelDataOrder = {"model",     "input_size", "skip",        "output_size",
                                                     "unit_type", "num_layers", "hidden_size", "bias_fl"};
    const std::vector<std::pair<std::string, std::vector<size_t>>> shapes = {
        {"rec.weight_ih_l0", {160, 1}}, {"rec.weight_hh_l0", {160, 40}}, {"rec.bias_ih_l0", {160}},
        {"rec.bias_hh_l0", {160}},      {"lin.weight", {1, 40}},         {"lin.bias", {1}},
    };

    // The resources are named model_00_json through model_24_json.
    for (int k = 0; k < 25; ++k)
    {
        SCOPED_TRACE("model " + std::to_string(k));
        int size = 0;
        // Returns null for an unknown name, which ends that model's checks at the assertion below.
        const auto* data =
            BinaryData::getNamedResource(juce::String::formatted("model_%02d_json", k).toRawUTF8(), size);
        ASSERT_NE(data, nullptr);
        const std::string text(data, (size_t)size);

        // No CR or LF may appear anywhere in the text.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << "one line, no final line break";
        // Every byte must be plain ASCII.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 128; }));

        const auto doc = nlohmann::ordered_json::parse(text);
        // model_data must be the document's first key.
        ASSERT_EQ(doc.begin().key(), "model_data");
        std::vector<std::string> keys;
        for (const auto& item : doc["model_data"].items())
            keys.push_back(item.key());
        EXPECT_EQ(keys, modelDataOrder);
        EXPECT_EQ(doc["model_data"]["input_size"], 1);
        EXPECT_EQ(doc["model_data"]["hidden_size"], 40);
        EXPECT_EQ(doc["model_data"]["unit_type"], "LSTM");

        const auto& weights = doc["state_dict"];
        std::vector<std::string> weightKeys;
        for (const auto& item : weights.items())
            weightKeys.push_back(item.key());
        // The same number of entries as shapes, so the file has no extra state_dict entries.
        ASSERT_EQ(weightKeys.size(), shapes.size());

        size_t count = 0;
        for (size_t i = 0; i < shapes.size(); ++i)
        {
            // Plain references: the lambda below captures key, which C++17 forbids for a binding.
            const auto& key = shapes[i].first;
            const auto& shape = shapes[i].second;
            EXPECT_EQ(weightKeys[i], key);
            // weightKeys[i] == key is checked just above, so this lookup reads the entry in its
            // expected place.
            const auto& entry = weights[key];
            // The outer length is the row count for matrices and the value count for vectors.
            ASSERT_EQ(entry.size(), shape[0]) << key;
            // An ASSERT inside the lambda leaves only the lambda, so checking goes on with the
            // next value.
            auto checkValue = [&](const nlohmann::ordered_json& v)
            {
                ASSERT_TRUE(v.is_number()) << key;
                EXPECT_TRUE(std::isfinite(v.get<float>())) << key;
                ++count;
            };
            for (const auto& row : entry)
            {
                // For a one-dimensional entry each element is itself a value.
                if (shape.size() == 1)
                {
                    checkValue(row);
                    continue;
                }
                ASSERT_EQ(row.size(), shape[1]) << key;
                for (const auto& v : row)
                    checkValue(v);
            }
        }
        // 160 + 6400 + 160 + 160 + 40 + 1 = 6921, the total for a 1-input network.
        EXPECT_EQ(count, 6921u);

        RT_LSTM network;
        // The loader reads the very bytes checked above.
        EXPECT_NO_THROW(network.load_json({data, (size_t)size}));
        EXPECT_EQ(network.input_size, 1);
    }
}

//==============================================================================
TEST(ModelPair, SharesWeightsOnlyWithAnInstanceOfTheSameWeightsBitForBit)
{
    const auto model = randomModel(1, 9);
    auto lastBitChanged = model;
    // A weight in [-0.15, 0.15) moved one float step towards 1.0 differs only in its last place.
    auto& weight = lastBitChanged["state_dict"]["rec.weight_hh_l0"][17][3];
    weight = std::nextafter(weight.get<float>(), 1.0f);

    struct Case
    {
        const char* what;
        json other;
        bool shares;
    };
    // randomModel(2, 9) uses the same seed, but its 160×2 input weights change both the shape and
    // every later draw.
    const Case cases[] = {{"the same file", model, true},
                          {"another file", randomModel(1, 10), false},
                          {"one weight one bit apart", lastBitChanged, false},
                          {"a 2-input file", randomModel(2, 9), false}};
    const auto network = loaded(model);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto other = loaded(c.other);
        // Checked in both directions, so the relation must be symmetric.
        EXPECT_EQ(network->sharesWeightsWith(*other), c.shares);
        EXPECT_EQ(other->sharesWeightsWith(*network), c.shares);
    }
}

TEST(ModelPair, GivesEachInstanceWhatItsOwnCallsGiveWithItsOwnStateRampAndReset)
{
    const int n = 3000;
    const auto leftInput = someInput(n);
    std::vector<float> rightInput((size_t)n);
    for (int i = 0; i < n; ++i)
        rightInput[(size_t)i] = 0.8f * std::sin(0.021f * (float)i);
    // The lengths cycle with period 8 and include a zero-length call.
    const int callLengths[] = {1, 7, 0, 480, 13, 1024, 3, 250};

    for (const int inputSize : {1, 2})
    {
        SCOPED_TRACE(inputSize == 1 ? "1 input" : "2 inputs, conditioned");
        const auto model = randomModel(inputSize, 11);
        // Pair left, pair right, and the same two run alone.
        std::unique_ptr<RT_LSTM> networks[] = {loaded(model), loaded(model), loaded(model), loaded(model)};
        // Buffers 0 and 1 belong to the pair, 2 and 3 to their stand-alone twins with the same
        // inputs.
        std::vector<float> samples[] = {leftInput, rightInput, leftInput, rightInput};

        // The right instances ramp from a value of their own.
        for (const int k : {1, 3})
        {
            // Both right instances get the same warm-up, ending on 0.9, so pair and twin start
            // equal yet unlike the left ones.
            std::vector<float> warmUp(64, 0.1f);
            networks[k]->process(warmUp.data(), 0.9f, warmUp.data(), 64);
        }

        // The count covers pair and stand-alone calls alike.
        AllocationCounter allocations;
        for (int start = 0, call = 0; start < n; ++call)
        {
            const int length = std::min(n - start, callLengths[call % 8]);
            // Integer division: calls 0-2 use 0.2, calls 3-5 use 0.3, and so on.
            const float condition = 0.2f + 0.1f * (float)(call / 3); // a change every third call
            auto at = [&](int k) { return samples[k].data() + start; };
            if (inputSize == 1)
            {
                // Each instance processes its own buffer in place.
                RT_LSTM::processPair(*networks[0], *networks[1], at(0), at(1), length);
                for (const int k : {2, 3})
                    networks[k]->process(at(k), at(k), length);
            }
            else
            {
                RT_LSTM::processPair(*networks[0], *networks[1], at(0), at(1), condition, length);
                for (const int k : {2, 3})
                    networks[k]->process(at(k), condition, at(k), length);
            }
            // Resets the left instances only, after call 5, so each pair member must keep its own
            // reset.
            if (call == 5)
                for (const int k : {0, 2})
                    networks[k]->reset(); // the left ones only
            start += length;
        }
        EXPECT_EQ(allocations.count(), 0u);

        EXPECT_NE(samples[0], leftInput) << "the network ran";
        // Exact equality: running in a pair must give each instance bit for bit what its own calls
        // give.
        EXPECT_EQ(samples[0], samples[2]) << "left";
        EXPECT_EQ(samples[1], samples[3]) << "right";
    }
}
