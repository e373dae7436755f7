/*
 * Reads a K/N share and splits a batch's inputs over N shares of about equal size. The split is
 * greedy: the largest inputs go first, each to the share with the least so far, which a heap keeps
 * on top. Indexes count from 1 in ShareSpec but from 0 in what assign_shares returns.
 */
#include "shard.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <tuple>

namespace cad {

bool parse_share(const std::string& text, ShareSpec& share) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    auto number = [](const std::string& digits, unsigned& value) {
        // Six digits hold kMaxShares and keep std::stoul far from overflow; the digit test refuses
        // signs, blanks and a second slash, as in 1/2/3.
        if (digits.empty() || digits.size() > 6 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = static_cast<unsigned>(std::stoul(digits));
        return value >= 1 && value <= kMaxShares;
    };
    ShareSpec read;
    if (!number(text.substr(0, slash), read.index) || !number(text.substr(slash + 1), read.count) ||
        read.index > read.count)
        return false;
    share = read;
    return true;
}

std::vector<unsigned> assign_shares(const std::vector<SizedInput>& inputs, unsigned count) {
    std::vector<unsigned> shares(inputs.size(), 0);
    if (count <= 1) return shares;
    std::vector<std::size_t> order(inputs.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // b's size stands on the left, which makes sizes descend while paths ascend.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::forward_as_tuple(inputs[b].size, inputs[a].path) <
               std::forward_as_tuple(inputs[a].size, inputs[b].path);
    });
    // The least-loaded share on top: fewest bytes, then fewest inputs (empty files spread out
    // too), then the lowest index.
    using Load = std::tuple<std::uint64_t, std::size_t, unsigned>;
    std::priority_queue<Load, std::vector<Load>, std::greater<Load>> loads;
    for (unsigned share = 0; share < count; ++share) loads.push({0, 0, share});
    // Sizes 10, 7, 5, 4 over two shares: 10 to share 0, 7 and 5 to share 1 (12), 4 to share 0
    // (14).
    for (std::size_t i : order) {
        auto [bytes, files, share] = loads.top();
        loads.pop();
        shares[i] = share;
        loads.push({bytes + inputs[i].size, files + 1, share});
    }
    return shares;
}

}  // namespace cad
