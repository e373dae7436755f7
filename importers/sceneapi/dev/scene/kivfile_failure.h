// A scene file that could not be opened or stored: the exception keeps its short text (what())
// and adds the account a host shows its user, with the path and the system's reason.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace kiv {

class FileFailure : public std::runtime_error {
  public:
    FileFailure(const std::string& what, std::string account)
        : std::runtime_error(what), account_(std::move(account)) {}

    // "could not open file \"<path>\": <reason>" or "could not close file \"<path>\": <reason>".
    const std::string& account() const noexcept { return account_; }

  private:
    std::string account_;
};

}  // namespace kiv
