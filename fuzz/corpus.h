// Replays a fuzzer's seed corpus in a test: every file in `folder` goes
// through `check`, which returns a description of the first broken property
// or nothing. Each broken file is a test failure naming it; a missing or
// empty folder fails too, so a moved corpus cannot pass unnoticed.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace fuzz {

template <typename Check> void replay_corpus(const std::filesystem::path& folder, Check check) {
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string data{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        if (const auto failure = check(data))
            ADD_FAILURE() << entry.path().filename() << ": " << *failure;
        any = true;
    }
    EXPECT_TRUE(any) << "empty corpus folder " << folder;
}

} // namespace fuzz
