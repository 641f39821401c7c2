/*
 * Helpers for tests that check codestreams with external decoders. DecodeWith runs a tool through
 * the shell with Run, lets it write PGX files into a TempDir, and loads them with ReadPgx as
 * planes of 32-bit samples that a test can compare. The directory and its contents last as long as
 * the TempDir object, so planes must be loaded before it goes.
 */
#include "j2k_test_tools.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace j2ktest {

TempDir::TempDir() {
    std::random_device rd;
    std::string base = std::filesystem::temp_directory_path().string();
    for (;;) {
        dir_ = base + "/zj2test_" + std::to_string(rd());
        // Creation answers false when the name already exists, and another number is tried; other
        // errors throw, so they cannot loop forever.
        if (std::filesystem::create_directory(dir_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports failures without throwing, which a destructor must not do.
    std::filesystem::remove_all(dir_, ec);
}

bool ToolAvailable(const char *tool) {
    return Run(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

// Returns the exit code, or -1 when the pipe cannot be opened or the command did not exit
// normally. Error output is merged into the text.
int Run(const std::string &cmd, std::string *output) {
    std::string full = cmd + " 2>&1";
    FILE *p = popen(full.c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf;
    std::string text;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
    // The pipe is read to its end first; closing it earlier could cut off a command that is still
    // writing.
    int st = pclose(p);
    if (output) *output = text;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// On failure out may already be partly filled. A depth that is not a number makes stoi throw
// instead of returning false.
bool ReadPgx(const std::string &path, Plane &out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::string magic, endian;
    f >> magic >> endian;
    if (magic != "PG") return false;
    // sign (optional "+" or "-") glued or separate, then depth, width, height
    std::string tok;
    // "+ 8", "+8" and "8" all lead to an unsigned depth of 8.
    f >> tok;
    out.isSigned = false;
    if (tok == "+" || tok == "-") {
        out.isSigned = tok == "-";
        f >> tok;
    } else if (tok[0] == '+' || tok[0] == '-') {
        out.isSigned = tok[0] == '-';
        tok = tok.substr(1);
    }
    out.depth = std::stoi(tok);
    f >> out.width >> out.height;
    // Skipping white space in general could swallow samples whose bytes look like blanks.
    f.get(); // the single white-space byte after the header
    int bytes = out.depth <= 8 ? 1 : out.depth <= 16 ? 2 : 4;
    bool big = endian == "ML";
    size_t n = size_t(out.width) * out.height;
    out.samples.resize(n);
    std::vector<uint8_t> raw(n * bytes);
    f.read(reinterpret_cast<char *>(raw.data()), std::streamsize(raw.size()));
    if (size_t(f.gcount()) != raw.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        uint32_t v = 0;
        for (int b = 0; b < bytes; ++b) {
            // Picks the most significant byte first in either order; for two little-endian bytes
            // that is index 1, then 0.
            uint32_t byte = raw[i * bytes + (big ? b : bytes - 1 - b)];
            v = v << 8 | byte;
        }
        int32_t s;
        if (out.isSigned) {
            int shift = 32 - 8 * bytes;
            // Extends the sign from the container's top bit: one byte 0xFF is shifted up by 24 and
            // back, giving -1.
            s = int32_t(v << shift) >> shift;
        } else {
            s = int32_t(v);
        }
        out.samples[i] = s;
    }
    return true;
}

bool DecodeWith(const std::string &tool, const std::string &file, const TempDir &dir, std::vector<Plane> &out,
                int components, std::string *log, const std::string &args) {
    std::string stem = dir.Path(tool + "_out");
    std::string cmd = tool + " -i " + file + " -o " + stem + ".pgx" + (args.empty() ? "" : " " + args);
    std::string text;
    int rc = Run(cmd, &text);
    if (log) *log = text;
    if (rc != 0) return false;
    out.clear();
    for (int c = 0; c < components; ++c) {
        Plane p;
        std::string name = stem + "_" + std::to_string(c) + ".pgx";
        if (!ReadPgx(name, p)) {
            // With a single component the tool may write the plain name without an index, so that
            // is tried before giving up.
            if (components == 1 && ReadPgx(stem + ".pgx", p)) {
                out.push_back(std::move(p));
                continue;
            }
            if (log) *log += "\nmissing " + name;
            return false;
        }
        out.push_back(std::move(p));
    }
    return true;
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream f(path, std::ios::binary);
    // If the file could not be opened, this writes nothing and the stream's state makes the result
    // false.
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

} // namespace j2ktest
