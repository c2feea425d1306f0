// Files for the tests that write to disk: a scratch directory of their own and the whole contents of a file. Plain
// helpers; a scratch directory belongs to the test that made it.
#ifndef CORVANE_TEST_FILE_TEST_UTIL_H
#define CORVANE_TEST_FILE_TEST_UTIL_H

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A new, empty directory under the system's temporary directory, named after strPrefix and open to its owner
// alone (some tests put keys in it), that goes with its contents at the end of the object's life. A test fixture
// holds one as a member, so that it is made before SetUp and removed after TearDown.
class CTestScratchDir
{
public:
    explicit CTestScratchDir(const std::string& strPrefix)
        : path(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path(strPrefix + "-%%%%-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(path);
        boost::filesystem::permissions(path, boost::filesystem::owner_all);
    }
    ~CTestScratchDir()
    {
        boost::system::error_code ec;
        boost::filesystem::remove_all(path, ec);
    }
    CTestScratchDir(const CTestScratchDir&) = delete;
    CTestScratchDir& operator=(const CTestScratchDir&) = delete;

    const boost::filesystem::path path;
};

// The file's bytes as they stand on disk; empty when it cannot be read.
inline std::string ReadFileText(const boost::filesystem::path& path)
{
    std::ifstream file(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Replaces the file's contents with str.
inline void WriteFileText(const boost::filesystem::path& path, const std::string& str)
{
    std::ofstream(path.string(), std::ios::binary | std::ios::trunc) << str;
}

inline std::vector<unsigned char> ReadFileBytes(const boost::filesystem::path& path)
{
    const std::string str = ReadFileText(path);
    return std::vector<unsigned char>(str.begin(), str.end());
}

#endif // CORVANE_TEST_FILE_TEST_UTIL_H
