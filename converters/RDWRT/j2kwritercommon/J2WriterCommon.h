// The shared front end of the JPEG 2000 writers: options and settings, the output stream
// over the loader's file, the per-file writer state and the exports both modules have.
#pragma once

#include <convapi.h>

#include <cstdint>
#include <functional>

#include "ZelkoJ2_Encoder.h"
#include "ZelkoJ2_Jp2.h"

namespace j2kw {

extern const char kSection[]; // "JPEG 2000 Compressor"

// The writer options.
struct J2Options {
    uint8_t lossless = 1;
    uint8_t integer = 0;
    uint8_t rateMode = 1;
    double rate = 1.0;
    double quality = 1.0;
    int32_t layers = 1;
    int32_t levels = 5;
};

// Brings every field into its range.
void Validate(J2Options &o);

// Where options are read from and written to.
class SettingsAccessor {
public:
    virtual ~SettingsAccessor() = default;
    virtual int ReadInt(const char *key, int def) = 0;
    virtual int ReadString(const char *key, const char *def, char *out, int size) = 0;
    virtual int WriteInt(const char *key, int value) = 0;
    virtual int WriteString(const char *key, const char *text) = 0;
};

// The settings file through the platform's profile functions.
class ProfileSettingsAccessor : public SettingsAccessor {
public:
    ProfileSettingsAccessor(const char *section, const char *path) : section_(section), path_(path) {}
    int ReadInt(const char *key, int def) override;
    int ReadString(const char *key, const char *def, char *out, int size) override;
    int WriteInt(const char *key, int value) override;
    int WriteString(const char *key, const char *text) override;

private:
    const char *section_;
    const char *path_;
};

// The caller's section buffer first, the settings file second; writes go to the buffer.
class SectionSettingsAccessor : public SettingsAccessor {
public:
    SectionSettingsAccessor(ConvSectionBuffer *buffer, const char *section, const char *path)
        : buffer_(buffer), section_(section), path_(path) {}
    int ReadInt(const char *key, int def) override;
    int ReadString(const char *key, const char *def, char *out, int size) override;
    int WriteInt(const char *key, int value) override;
    int WriteString(const char *key, const char *text) override;

private:
    ConvSectionBuffer *buffer_;
    const char *section_;
    const char *path_;
};

// Numbers of the settings are text in the C locale, whatever the process locale is.
double ParseDouble(const char *text);
void FormatDouble(char *out, size_t size, const char *format, double v);

void ReadOptions(SettingsAccessor &s, J2Options &o);
// Answers the result of the last write.
int WriteOptions(SettingsAccessor &s, const J2Options &o);

// The encoder records the options stand for.
ZelkoJ2::RateTarget MakeRateTarget(const J2Options &o);
ZelkoJ2::CodingOptions MakeCodingOptions(const J2Options &o);

// Output to the loader's file handle; a failed or short write raises OutStreamError.
class FileOutStream : public ZelkoJ2::OutStream {
public:
    explicit FileOutStream(INT file) : file_(file) {}
    void Write(const void *bytes, size_t count) override;

private:
    INT file_;
};

// The per-file state kept in the record.
struct WriterState {
    ZelkoJ2::Ref<ZelkoJ2::Jp2FileWriter> jp2;        // jp2writer
    ZelkoJ2::Ref<ZelkoJ2::CodestreamEncoder> encoder; // jpcwriter
    ZelkoJ2::Ref<ZelkoJ2::ByteWriter> writer;         // over the file
    int components = 1;
    int bytesPerSample = 1;
    int rowsLeft = 0;
};

// The options dialogs (template 102 of jp2writer, 103 of jpcwriter). Answer 1 for OK,
// 0 for Cancel, -1 when the dialog cannot be shown.
INT_PTR RunJp2Dialog(HWND owner, J2Options &o);
INT_PTR RunJpcDialog(HWND owner, J2Options &o);

// Shared parts of the exports.
ConvResult WriteBand(ConvImageRecord *rec, BYTE *row);
ConvResult EndWriting(ConvImageRecord *rec);
void CleanUp(ConvImageRecord *rec);
// Reads the options of a save (section buffer, then settings file), runs the dialog on
// request and stores them back; 12 when the dialog was cancelled.
ConvResult SetupOptions(ConvImageRecord *rec, ConvSectionBuffer *section, int showDialog, bool jp2,
                        J2Options &o);
// Stores the state and sets the record's layout fields.
void StoreState(ConvImageRecord *rec, WriterState *state);
// Opens the byte writer over the record's file, lets `open` create the JP2 writer or the
// codestream encoder on a stream to it, and stores the state: CONV_OK, CONV_OUTPUT_ERROR when
// the file cannot be written, CONV_FAILURE on any other failure.
ConvResult StartWriting(ConvImageRecord *rec, int components, int bytesPerSample,
                        const std::function<void(WriterState &, ZelkoJ2::Ref<ZelkoJ2::OutStream>)> &open);
int Setup(HWND owner, LPCSTR path, bool jp2);
int About(HWND owner);
int LoadText(UINT id, char *out, int size);

} // namespace j2kw
