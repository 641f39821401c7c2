// The filter plug-in interface as this host serves it: the parameter block a filter
// receives, the about record, the callback suites and the selectors. A filter module is a
// shared object with the extension "8bf" that carries "PiPL" (or the old "_8BFM"/"PiMI")
// resources and exports its entry point (extern "C") under the name its "wx86" property
// gives. Fields keep their published order and widths; pointers, procedures, handles and
// the filter's data word are pointer-sized, so the offsets below are those of a 64-bit
// build (static_assert).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef int16_t PIOSErr;
typedef int32_t PIFixed;  // 16.16
typedef uint32_t PIType;  // four-character code, first letter in the most significant byte
typedef struct PIHandleRec *PIHandle;
typedef void *PIBufferID;

// Selectors.
enum {
  filterSelectorAbout = 0,
  filterSelectorParameters = 1,
  filterSelectorPrepare = 2,
  filterSelectorStart = 3,
  filterSelectorContinue = 4,
  filterSelectorFinish = 5,
};

// Result codes.
enum {
  piNoErr = 0,
  piUserCanceled = -128,
  piParamErr = -50,
  piMemFullErr = -108,
  piNilHandleErr = -109,
  piMemWZErr = -111,
  piEofErr = -39,
  piIoErr = -36,
  piDskFulErr = -34,
  piWritErr = -20,
  piReadErr = -19,
  piFilterBadMode = -30101,
  piFilterBadParameters = -30100,
  piErrPlugInHostInsufficient = -30900,
  piErrReportString = -30904,
};

// Image modes.
enum { piModeGray = 1, piModeRGB = 3, piModeGray16 = 10, piModeRGB48 = 11 };

#define PI_FOURCC(a, b, c, d) ((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)))

struct PIRect {  // rows counted from the top
  int16_t top, left, bottom, right;
};
struct PIPoint {
  int16_t v, h;
};
struct PIRGB16 {
  uint16_t red, green, blue;
};
static_assert(sizeof(PIRect) == 8 && sizeof(PIPoint) == 4 && sizeof(PIRGB16) == 6);

typedef int16_t (*PIAbortProc)();
typedef void (*PIProgressProc)(int32_t done, int32_t total);
typedef void (*PIHostProc)(int16_t selector, intptr_t *data);
typedef PIOSErr (*PIAdvanceStateProc)();
typedef PIOSErr (*PIGetPropertyProc)(PIType signature, PIType key, int32_t index, intptr_t *simple, PIHandle *complex);
typedef PIOSErr (*PISetPropertyProc)(PIType signature, PIType key, int32_t index, intptr_t simple, PIHandle complex);

struct PIBufferProcs {
  int16_t version;  // 2
  int16_t count;    // 5
  PIOSErr (*allocate)(int32_t size, PIBufferID *id);
  void *(*lock)(PIBufferID id, uint8_t moveHigh);
  void (*unlock)(PIBufferID id);
  void (*free)(PIBufferID id);
  int32_t (*space)();
};

struct PIHandleProcs {
  int16_t version;  // 1
  int16_t count;    // 7
  PIHandle (*newHandle)(int32_t size);
  void (*dispose)(PIHandle h);
  int32_t (*getSize)(PIHandle h);
  PIOSErr (*setSize)(PIHandle h, int32_t size);
  void *(*lock)(PIHandle h, uint8_t moveHigh);
  void (*unlock)(PIHandle h);
  void (*recoverSpace)(int32_t size);
};

struct PIImageServicesProcs {
  int16_t version;  // 1
  int16_t count;    // 2
  PIOSErr (*interpolate1D)(void *source, void *destination, void *area, void *coords, int16_t method);
  PIOSErr (*interpolate2D)(void *source, void *destination, void *area, void *coords, int16_t method);
};

struct PIPropertyProcs {
  int16_t version;  // 1
  int16_t count;    // 2
  PIGetPropertyProc getProperty;
  PISetPropertyProc setProperty;
};

struct PIDescriptorParameters {
  int16_t version;     // 0
  int16_t playInfo;    // 2
  int16_t recordInfo;  // 2
  void *descriptor;
  void *newDescriptor;
  void *readDescriptorProcs;
};

// Colour services: selector 0 choose a colour, 3 a special colour (parameter 0 the
// foreground, else the background); spaces 0 RGB, 4 grey.
struct PIColorServicesInfo {
  int32_t infoSize;
  int16_t selector;
  int16_t sourceSpace;
  int16_t resultSpace;
  uint8_t resultGamutValid;
  uint8_t resultInGamut;
  void *reservedSourceSpaceInfo;
  void *reservedResultSpaceInfo;
  int16_t colorComponents[4];
  void *reserved;
  union {
    uint8_t *pickerPrompt;
    PIPoint *samplePoint;
    int32_t specialColorID;
  } selectorParameter;
};
typedef PIOSErr (*PIColorServicesProc)(PIColorServicesInfo *info);

struct PIPixelMask {
  PIPixelMask *next;
  void *maskData;
  int32_t rowBytes;
  int32_t colBytes;
  int32_t maskDescription;  // 0 a simple mask
};

struct PIVRect {
  int32_t top, left, bottom, right;
};

struct PIPixelMap {
  int32_t version;
  PIVRect bounds;
  int32_t imageMode;
  int32_t rowBytes;
  int32_t colBytes;
  int32_t planeBytes;
  void *baseAddr;
  void *colorMatrix;  // version 1 on
  PIPixelMask *masks;
};
typedef PIOSErr (*PIDisplayPixelsProc)(const PIPixelMap *source, const PIVRect *srcRect, int32_t dstRow,
                                       int32_t dstCol, void *platformContext);

struct PITile {
  int16_t height, width;
  PIPoint origin;
};

struct PIPlatformData {
  intptr_t hwnd;  // the window that owns the filter's dialogs
};

struct PIAboutRecord {
  void *platformData;  // a PIPlatformData
  uint8_t reserved[248];
};

struct PIFilterRecord {
  int32_t serialNumber;
  PIAbortProc abortProc;
  PIProgressProc progressProc;
  PIHandle parameters;
  PIPoint imageSize;
  int16_t planes;
  PIRect filterRect;
  PIRGB16 background;
  PIRGB16 foreground;
  int32_t maxSpace;
  int32_t bufferSpace;
  PIRect inRect;
  int16_t inLoPlane, inHiPlane;
  PIRect outRect;
  int16_t outLoPlane, outHiPlane;
  void *inData;
  int32_t inRowBytes;
  void *outData;
  int32_t outRowBytes;
  uint8_t isFloating;
  uint8_t haveMask;
  uint8_t autoMask;
  PIRect maskRect;
  void *maskData;
  int32_t maskRowBytes;
  uint8_t backColor[4];
  uint8_t foreColor[4];
  uint32_t hostSig;
  PIHostProc hostProc;
  int16_t imageMode;
  PIFixed imageHRes, imageVRes;
  PIPoint floatCoord;
  PIPoint wholeSize;
  PIFixed monitor[10];
  void *platformData;
  PIBufferProcs *bufferProcs;
  void *resourceProcs;
  void *processEvent;
  PIDisplayPixelsProc displayPixels;
  PIHandleProcs *handleProcs;
  uint8_t supportsDummyChannels;
  uint8_t supportsAlternateLayouts;
  int16_t wantLayout;
  int16_t filterCase;
  int16_t dummyPlaneValue;
  void *premiereHook;
  PIAdvanceStateProc advanceState;
  uint8_t supportsAbsolute;
  uint8_t wantsAbsolute;
  PIGetPropertyProc getPropertyObsolete;
  uint8_t cannotUndo;
  uint8_t supportsPadding;
  int16_t inputPadding, outputPadding, maskPadding;
  uint8_t samplingSupport;
  uint8_t reservedByte;
  PIFixed inputRate;
  PIFixed maskRate;
  PIColorServicesProc colorServices;
  int16_t inLayerPlanes, inTransparencyMask, inLayerMasks, inInvertedLayerMasks, inNonLayerPlanes;
  int16_t outLayerPlanes, outTransparencyMask, outLayerMasks, outInvertedLayerMasks, outNonLayerPlanes;
  int16_t absLayerPlanes, absTransparencyMask, absLayerMasks, absInvertedLayerMasks, absNonLayerPlanes;
  int16_t inPreDummyPlanes, inPostDummyPlanes, outPreDummyPlanes, outPostDummyPlanes;
  int32_t inColumnBytes, inPlaneBytes, outColumnBytes, outPlaneBytes;
  PIImageServicesProcs *imageServicesProcs;
  PIPropertyProcs *propertyProcs;
  PITile inTile, absTile, outTile, maskTile;
  PIDescriptorParameters *descriptorParameters;
  uint8_t *errorString;  // a length byte, then up to 255 characters
  void *channelPortProcs;
  void *documentInfo;
  void *basicSuite;
  void *plugInRef;
  int32_t depth;
  uint8_t reserved[68];
};

// The entry point: entry(selector, record (the about record for selector 0), the filter's
// own data word, the result word (cleared before each call)).
typedef void (*PIFilterEntry)(int16_t selector, void *record, intptr_t *data, int16_t *result);

}  // extern "C"

// 64-bit offsets of the record's fields (the published 32-bit ones hold only where
// pointers are 4 bytes).
static_assert(offsetof(PIFilterRecord, abortProc) == 8);
static_assert(offsetof(PIFilterRecord, parameters) == 24);
static_assert(offsetof(PIFilterRecord, imageSize) == 32);
static_assert(offsetof(PIFilterRecord, planes) == 36);
static_assert(offsetof(PIFilterRecord, filterRect) == 38);
static_assert(offsetof(PIFilterRecord, background) == 46);
static_assert(offsetof(PIFilterRecord, maxSpace) == 60);
static_assert(offsetof(PIFilterRecord, inRect) == 68);
static_assert(offsetof(PIFilterRecord, outRect) == 80);
static_assert(offsetof(PIFilterRecord, inData) == 96);
static_assert(offsetof(PIFilterRecord, outData) == 112);
static_assert(offsetof(PIFilterRecord, isFloating) == 124);
static_assert(offsetof(PIFilterRecord, maskRect) == 128);
static_assert(offsetof(PIFilterRecord, maskData) == 136);
static_assert(offsetof(PIFilterRecord, backColor) == 148);
static_assert(offsetof(PIFilterRecord, hostSig) == 156);
static_assert(offsetof(PIFilterRecord, hostProc) == 160);
static_assert(offsetof(PIFilterRecord, imageMode) == 168);
static_assert(offsetof(PIFilterRecord, wholeSize) == 184);
static_assert(offsetof(PIFilterRecord, platformData) == 232);
static_assert(offsetof(PIFilterRecord, handleProcs) == 272);
static_assert(offsetof(PIFilterRecord, filterCase) == 284);
static_assert(offsetof(PIFilterRecord, advanceState) == 296);
static_assert(offsetof(PIFilterRecord, getPropertyObsolete) == 312);
static_assert(offsetof(PIFilterRecord, samplingSupport) == 328);
static_assert(offsetof(PIFilterRecord, inputRate) == 332);
static_assert(offsetof(PIFilterRecord, colorServices) == 344);
static_assert(offsetof(PIFilterRecord, inLayerPlanes) == 352);
static_assert(offsetof(PIFilterRecord, inColumnBytes) == 392);
static_assert(offsetof(PIFilterRecord, imageServicesProcs) == 408);
static_assert(offsetof(PIFilterRecord, inTile) == 424);
static_assert(offsetof(PIFilterRecord, descriptorParameters) == 456);
static_assert(offsetof(PIFilterRecord, errorString) == 464);
static_assert(offsetof(PIFilterRecord, depth) == 504);
static_assert(sizeof(PIFilterRecord) == 576);
static_assert(sizeof(PIAboutRecord) == 256);
