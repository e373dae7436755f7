// The choice of shares: every input in exactly one share, whatever the order of the inputs, and
// shares of about the same total size.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "shard.h"

namespace cad_test {
namespace {

using cad::SizedInput;

std::vector<SizedInput> sized(const std::vector<std::uint64_t>& sizes) {
    std::vector<SizedInput> inputs;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        inputs.push_back({"lib/part" + std::to_string(i) + ".step", sizes[i]});
    return inputs;
}

// The sizes of a part library: many small models, a few large ones.
std::vector<std::uint64_t> library_sizes(std::size_t count) {
    std::mt19937_64 random(7);
    std::lognormal_distribution<double> size(11.0, 1.5);
    std::vector<std::uint64_t> sizes;
    for (std::size_t i = 0; i < count; ++i)
        sizes.push_back(static_cast<std::uint64_t>(size(random)));
    return sizes;
}

std::map<std::string, unsigned> share_of(const std::vector<SizedInput>& inputs, unsigned count) {
    const std::vector<unsigned> shares = cad::assign_shares(inputs, count);
    EXPECT_EQ(shares.size(), inputs.size());
    std::map<std::string, unsigned> by_path;
    for (std::size_t i = 0; i < inputs.size(); ++i) by_path[inputs[i].path] = shares[i];
    return by_path;
}

struct ShareCase {
    const char* what;
    std::vector<std::uint64_t> sizes;
    unsigned count;
    double most_over_mean;    // the largest share's bytes over the mean share's, at most
    std::size_t most_inputs;  // the most inputs a share may hold
};

TEST(CadShares, EveryInputInOneShareWhateverTheOrderAndTheSharesBalanced) {
    const ShareCase cases[] = {
        {"one share", {5, 1, 3}, 1, 1.0, 3},
        {"more shares than inputs", {5, 1}, 4, 4.0, 1},
        {"equal sizes spread evenly", std::vector<std::uint64_t>(12, 100), 4, 1.0, 3},
        {"empty files spread evenly", std::vector<std::uint64_t>(10, 0), 3, 1.0, 4},
        {"one large file alone in its share", {1000, 10, 10, 10, 10, 10, 10}, 2, 1.95, 6},
        {"a part library in 4", library_sizes(2000), 4, 1.01, 2000},
        {"a part library in 7", library_sizes(3001), 7, 1.01, 3001},
        {"no inputs", {}, 3, 0, 0},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SizedInput> inputs = sized(c.sizes);
        const std::map<std::string, unsigned> first = share_of(inputs, c.count);
        // Each path has one share, below the count; the shuffled and reversed lists agree.
        std::vector<std::uint64_t> bytes(c.count, 0);
        std::vector<std::size_t> files(c.count, 0);
        for (const SizedInput& input : inputs) {
            const unsigned share = first.at(input.path);
            ASSERT_LT(share, c.count);
            bytes[share] += input.size;
            ++files[share];
        }
        std::mt19937 random(3);
        std::shuffle(inputs.begin(), inputs.end(), random);
        EXPECT_EQ(share_of(inputs, c.count), first);
        std::reverse(inputs.begin(), inputs.end());
        EXPECT_EQ(share_of(inputs, c.count), first);

        std::uint64_t total = 0;
        for (std::uint64_t b : bytes) total += b;
        if (total > 0) {
            const double mean = static_cast<double>(total) / c.count;
            const double most = static_cast<double>(*std::max_element(bytes.begin(), bytes.end()));
            EXPECT_LE(most / mean, c.most_over_mean);
        }
        EXPECT_LE(*std::max_element(files.begin(), files.end()), c.most_inputs);
    }
}

// Equal sizes: the order between them is the paths', so the first share takes the first path.
TEST(CadShares, TiesGoToTheLowestShareInPathOrder) {
    const std::vector<SizedInput> inputs = {
        {"c.step", 10}, {"a.step", 10}, {"b.step", 10}, {"big.step", 50}};
    EXPECT_EQ(cad::assign_shares(inputs, 3), (std::vector<unsigned>{1, 1, 2, 0}));
}

TEST(CadShares, ParsesKOfN) {
    struct Case {
        const char* text;
        bool valid;
        unsigned index, count;
    };
    const Case cases[] = {
        {"1/4", true, 1, 4},       {"4/4", true, 4, 4},           {"1/1", true, 1, 1},
        {"0/4", false, 0, 0},      {"5/4", false, 0, 0},          {"1/0", false, 0, 0},
        {"1/", false, 0, 0},       {"/4", false, 0, 0},           {"-1/4", false, 0, 0},
        {"1/4/2", false, 0, 0},    {" 1/4", false, 0, 0},         {"1.0/4", false, 0, 0},
        {"1/100001", false, 0, 0}, {"1/100000", true, 1, 100000}, {"x", false, 0, 0}};
    for (const Case& c : cases) {
        cad::ShareSpec share;
        EXPECT_EQ(cad::parse_share(c.text, share), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(share.index, c.index) << c.text;
            EXPECT_EQ(share.count, c.count) << c.text;
        }
    }
}

}  // namespace
}  // namespace cad_test
