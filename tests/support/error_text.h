// The library's text of the calling thread's last failure, read as a host reads it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sceneapi_wrapper.h"

namespace testing_support {

inline std::string error_text() {
    const int length = getErrorText(nullptr, 0);
    std::string text(static_cast<std::size_t>(length) + 1, '#');
    EXPECT_EQ(getErrorText(text.data(), static_cast<int>(text.size())), length);
    EXPECT_EQ(text.back(), '\0');
    text.pop_back();
    return text;
}

}  // namespace testing_support
