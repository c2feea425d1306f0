/*
 * Checks how the options file is found, parsed and merged with the command line, and how a default
 * one is written when there is none. A test sets the command line with Parse, may write a file
 * with WriteConf, then calls Read and looks at the merged options. Parse must come before Read,
 * because it puts the scratch directory in place as the data directory.
 */
#include "init/configfile.h"

#include "test/args_test_util.h"
#include "test/exception_test_util.h"
#include "test/file_test_util.h"
#include "util/chainparamsbase.h"
#include "util/datadir.h"
#include "util/util.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>
#include <boost/program_options/errors.hpp>

#include <sys/stat.h>

namespace {

// A fresh root data directory per test, with the option maps restored afterwards.
class ConfigFileTest : public ::testing::Test
{
protected:
    void SetUp() override { Parse({}); }
    void TearDown() override
    {
        {
            // The inner block releases cs_args before the cache is cleared, so it is not held on
            // entering the data directory code; ReadConfigFile takes the two locks in the opposite
            // order.
            LOCK(cs_args);
            mapArgs.clear();
            mapMultiArgs.clear();
        }
        ClearDatadirCache();
    }
    void Parse(std::vector<std::string> vArgs, bool fWithDatadir = true)
    {
        if (fWithDatadir) vArgs.insert(vArgs.begin(), "-datadir=" + dir.string());
        std::vector<const char*> argv{"corvaned"};
        for (const std::string& s : vArgs)
            argv.push_back(s.c_str());
        // argv points into the strings of vArgs, which therefore must not change between the loop
        // above and this call.
        ParseParameters(argv.size(), argv.data());
        ClearDatadirCache();
    }
    void WriteConf(const std::string& strText) { WriteFileText(dir / "corvane.conf", strText); }
    // As the daemon does: without cs_args, which ReadConfigFile takes itself after the data directory's lock.
    void Read()
    {
        []() NO_THREAD_SAFETY_ANALYSIS { ReadConfigFile(mapArgs, mapMultiArgs); }();
    }
    // Must stay declared before dir, which is initialised from its path.
    const CTestScratchDir m_scratch{"corvane-conf"};
    const boost::filesystem::path dir = m_scratch.path;
};

TEST_F(ConfigFileTest, CommandLineWinsAndValuesCollect)
{
    // A repeated option on the command line keeps its last value, "two"; the file cannot replace
    // it but still adds to the list of all values, after those of the command line.
    Parse({"-connect=one", "-connect=two"});
    WriteConf("connect=three\nconnect=four\n  rpcuser = alice # a comment\nrpcpassword=ab#cd\nnolisten=1\n"
              "[main]\nrpcport=1\n");
    Read();
    EXPECT_EQ(RawArg("-connect"), "two");
    EXPECT_EQ(RawArgs("-connect"), (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(RawArg("-rpcuser"), "alice");
    EXPECT_EQ(RawArg("-rpcpassword"), "ab") << "a # cuts the value";
    EXPECT_EQ(RawArg("-main.rpcport"), "1");
    EXPECT_FALSE(RawArgSet("-rpcport"));
    EXPECT_EQ(RawArg("-listen"), "0") << "negation applies to file entries too";
}

TEST_F(ConfigFileTest, FirstValueInTheFileWins)
{
    // Within the file the first value stands, the reverse of the command line, since a later entry
    // never replaces a value already set.
    WriteConf("connect=three\nconnect=four\n");
    Read();
    EXPECT_EQ(RawArg("-connect"), "three");
}

TEST_F(ConfigFileTest, InvalidLineNamesTheLine)
{
    // The comment and the blank before it are cut before the line is judged, so the message shows
    // just the word.
    WriteConf("server=1\nword # comment\n");
    EXPECT_EQ(ThrownMessage<std::exception>([&] { Read(); }),
              "the options configuration file contains an invalid line 'word'");
    EXPECT_EQ(RawArg("-server"), "1") << "entries before the bad line are kept";
}

TEST_F(ConfigFileTest, DefaultFileIsWrittenOnceAndRead)
{
    Read();
    const boost::filesystem::path path = dir / "corvane.conf";
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the owner may read or write the file, which holds the RPC password.
    EXPECT_EQ(st.st_mode & 0777, 0600U);

    const std::string strText = ReadFileText(path);
    std::vector<std::string> vLines;
    size_t nStart = 0;
    for (size_t nPos; (nPos = strText.find('\n', nStart)) != std::string::npos; nStart = nPos + 1)
        vLines.push_back(strText.substr(nStart, nPos - nStart));
    // The rest after the last line end is kept as a line too, so a file ending in a line end would
    // give 17 entries instead of 2 + 6 + 8 = 16.
    vLines.push_back(strText.substr(nStart));
    ASSERT_EQ(vLines.size(), 16U) << "no line end after the last line";
    EXPECT_EQ(vLines[0].substr(0, 8), "rpcuser=");
    EXPECT_EQ(vLines[0].size(), 8U + 10);
    EXPECT_EQ(vLines[1].size(), 12U + 20);
    // The search starts at 12, just past "rpcpassword=". Letters and digits alone matter here, as
    // a # in the password would cut it when read back.
    EXPECT_EQ(vLines[1].find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 12),
              std::string::npos);
    const std::vector<std::string> vFixed{"rpcport=31240", "staking=1", "listen=1",
                                          "server=1",      "daemon=1",  "txindex=1"};
    EXPECT_EQ(std::vector<std::string>(vLines.begin() + 2, vLines.begin() + 8), vFixed);
    EXPECT_EQ(vLines[8], "addnode=seed1.seeds.corvane.invalid");
    EXPECT_EQ(vLines[15], "addnode=seed8.seeds.corvane.invalid");

    EXPECT_EQ(RawArg("-daemon"), "1");
    EXPECT_EQ(RawArg("-rpcport"), "31240");
    EXPECT_EQ(RawArgs("-addnode").size(), 8U);

    // A second read finds the file and leaves it as it is.
    const std::string strBefore = strText;
    Read();
    EXPECT_EQ(ReadFileText(path), strBefore);
}

TEST_F(ConfigFileTest, UnreadableOrUnreachablePathsWriteNothing)
{
    // The file's directory does not exist, so no default can be written there; the read passes
    // quietly and sets no credentials.
    Parse({"-conf=" + (dir / "missing" / "corvane.conf").string()});
    EXPECT_NO_THROW(Read());
    EXPECT_FALSE(boost::filesystem::exists(dir / "missing"));
    EXPECT_FALSE(RawArgSet("-rpcuser"));
}

TEST_F(ConfigFileTest, DatadirEntryMovesLaterLookups)
{
    const boost::filesystem::path other = dir / "other";
    boost::filesystem::create_directories(other);
    WriteConf("datadir=" + other.string() + "\n");
    // The command line leaves out -datadir here, as it would win over the file's entry.
    Parse({"-conf=" + (dir / "corvane.conf").string()}, false);
    EXPECT_EQ(GetConfigFile(), dir / "corvane.conf");
    Read();
    // The entry takes effect only if no data directory path looked up before or during the read
    // stays cached.
    EXPECT_EQ(GetDataDir(false), other);
}

} // namespace
