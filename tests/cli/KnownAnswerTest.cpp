// The file format, pinned by bytes worked out without the program
// (known_answer.py, beside this file, wrote known-answers.txt): a change to
// the default base keys, their conversion or the key schedule would leave
// every file scrambled by an earlier build unrestorable, and fails here.
#include "coding/KeyWorkspace.h"
#include "tests/support/PortableFiles.h"
#include "tests/support/RunCli.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks key derivation and the command line program against rows of hex values read from a text
// file. LoadAnswers turns each row into an Answer and puts the shared plain contents into g_plain,
// so it has to run before a test body uses that global; the ValuesIn call at the end sees to this.
// Each test derives the key in process, scrambles a real file with the program, then runs it again
// to get the plain bytes back. In the hex fields a lone "-" stands for an empty value.
std::string FromHex(const std::string &hex)
{
    if (hex == "-")
        return {};
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

struct Answer {
    std::string name;
    std::string password;
    std::string key;
    std::string coded;
};

void PrintTo(const Answer &row, std::ostream *os)
{
    *os << row.name;
}

std::string g_plain;

std::vector<Answer> LoadAnswers()
{
    std::ifstream in(BRINDLEWICK_KNOWN_ANSWERS);
    std::vector<Answer> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Answer row;
        std::string password, key, coded;
        fields >> row.name >> password >> key >> coded;
        if (row.name == "plain") {
            // The plain row has its bytes in the second column, where the other rows have the
            // password. It sets g_plain and adds no test of its own.
            g_plain = FromHex(password);
            continue;
        }
        row.password = FromHex(password);
        row.key = FromHex(key);
        row.coded = FromHex(coded);
        rows.push_back(row);
    }
    return rows;
}

class KnownAnswerTest : public ::testing::TestWithParam<Answer> {
protected:
    void SetUp() override
    {
        if (!BRINDLEWICK_DEFAULT_BASE_KEYS)
            GTEST_SKIP() << "the build has base keys of its own; the known answers are for the defaults";
        ASSERT_EQ(g_plain.size(), 100u) << "known-answers.txt has no 100-byte plain file";
    }
};

TEST_P(KnownAnswerTest, KeyAndCodedFileAreTheCheckedInBytes)
{
    const Answer &row = GetParam();
    ASSERT_EQ(row.key.size(), KEY_SIZE);
    ASSERT_EQ(row.coded.size(), g_plain.size());

    KeyWorkspace keys {};
    keys.SetUp();
    keys.SetPassword(row.password);
    keys.DeriveKey();
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(keys.m_key), KEY_SIZE), row.key);

    // The program users run, on a real file.
    ScratchFolder dir;
    WriteBytes(dir.file("f"), g_plain);
    WriteBytes(dir.file("password"), row.password + "\n");
    const auto run = [&] {
        return RunCli(BRINDLEWICK_CLI, { "--password-file=" + dir.file("password"), dir.file("f") });
    };
    CliRun result = run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(ReadBytes(dir.file("f")) == row.coded);
    result = run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(ReadBytes(dir.file("f")) == g_plain);
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, KnownAnswerTest, ::testing::ValuesIn(LoadAnswers()), [](const auto &info) {
        std::string name;
        for (const char c : info.param.name)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
