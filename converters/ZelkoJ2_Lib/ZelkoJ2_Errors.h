// The exception family of the ZelkoJ2 codec library. Every failure of the codec travels
// as one of these to the converter boundary, where it becomes a converter result.
#pragma once

namespace ZelkoJ2 {

class Error {
public:
    Error(const char *file, int line) : file_(file), line_(line) {}
    virtual ~Error() = default;
    virtual const char *SourceFile() const { return file_; }
    virtual int Line() const { return line_; }
    [[noreturn]] static void Raise(const char *file, int line) { throw Error(file, line); }

private:
    const char *file_;
    int line_;
};

#define ZJ2_DECLARE_ERROR(Name, Base)                                              \
    class Name : public Base {                                                    \
    public:                                                                       \
        Name(const char *file, int line) : Base(file, line) {}                    \
        [[noreturn]] static void Raise(const char *file, int line) { throw Name(file, line); } \
    };

ZJ2_DECLARE_ERROR(RuntimeError, Error)
ZJ2_DECLARE_ERROR(OutOfMemoryError, RuntimeError)
ZJ2_DECLARE_ERROR(NotImplementedError, RuntimeError)
ZJ2_DECLARE_ERROR(NotSupportedError, RuntimeError)
ZJ2_DECLARE_ERROR(InStreamError, RuntimeError)
ZJ2_DECLARE_ERROR(FormatError, RuntimeError)
// The output error sits directly below the root: callers catch it by its own class.
ZJ2_DECLARE_ERROR(OutStreamError, Error)
ZJ2_DECLARE_ERROR(RepositionError, InStreamError)
ZJ2_DECLARE_ERROR(EndOfFileError, InStreamError)
ZJ2_DECLARE_ERROR(J2FormatError, FormatError)
ZJ2_DECLARE_ERROR(MarkerError, FormatError)
ZJ2_DECLARE_ERROR(BlockDecError, FormatError)
ZJ2_DECLARE_ERROR(SOTMarkerError, MarkerError)
ZJ2_DECLARE_ERROR(SIZMarkerError, MarkerError)
ZJ2_DECLARE_ERROR(CODMarkerError, MarkerError)
ZJ2_DECLARE_ERROR(COCMarkerError, MarkerError)
ZJ2_DECLARE_ERROR(RGNMarkerError, MarkerError)
ZJ2_DECLARE_ERROR(QCDMarkerError, MarkerError)
ZJ2_DECLARE_ERROR(QCCMarkerError, MarkerError)
ZJ2_DECLARE_ERROR(POCMarkerError, MarkerError)
ZJ2_DECLARE_ERROR(PtrMarkerError, MarkerError)
ZJ2_DECLARE_ERROR(BadPassesNumError, BlockDecError)
ZJ2_DECLARE_ERROR(BadSegmentationSymbol, BlockDecError)

#undef ZJ2_DECLARE_ERROR

} // namespace ZelkoJ2
