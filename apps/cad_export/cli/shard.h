// --shard K/N: the K-th of N shares of a batch's inputs. Each input's share follows from the
// inputs' sizes and paths alone, never from the order the folders were walked in, so that N
// machines given the same command line split the batch without overlap; the shares are of about
// the same total size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cad {

struct ShareSpec {
    unsigned index = 0;  // 1 to count
    unsigned count = 0;  // 0: the whole batch, no share taken
};

constexpr unsigned kMaxShares = 100000;

// "K/N" with 1 <= K <= N <= kMaxShares, plain digits; false for anything else.
bool parse_share(const std::string& text, ShareSpec& share);

struct SizedInput {
    std::string path;
    std::uint64_t size = 0;  // bytes
};

// The share (0 to count - 1) of each input, in the inputs' order: the inputs sorted by size
// (largest first), then path, each given to the share with the least bytes so far (then the
// fewest inputs, then the lowest index). Inputs that differ only in their place in the list get the
// same shares.
std::vector<unsigned> assign_shares(const std::vector<SizedInput>& inputs, unsigned count);

}  // namespace cad
