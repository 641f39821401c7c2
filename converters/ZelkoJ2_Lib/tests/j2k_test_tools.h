// Helpers of the codec tests: temporary folders, running the independent JPEG 2000 tools
// and reading what they decode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace j2ktest {

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

bool ToolAvailable(const char *tool);
// Runs a command line; answers its exit status (output is captured into `output`).
int Run(const std::string &cmd, std::string *output = nullptr);

struct Plane {
    int width = 0, height = 0, depth = 0;
    bool isSigned = false;
    std::vector<int32_t> samples;
};
bool ReadPgx(const std::string &path, Plane &out);

// Decodes a codestream or JP2 file with opj_decompress or grk_decompress into PGX planes,
// one per component (`args`: more options of the tool). Answers false when the tool fails.
bool DecodeWith(const std::string &tool, const std::string &file, const TempDir &dir, std::vector<Plane> &out,
                int components, std::string *log = nullptr, const std::string &args = "");

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> ReadFile(const std::string &path);

} // namespace j2ktest
