// The colour models of the split and combine tools, one pixel at a time: red, green, blue
// to the model's components and back, for 8-bit (0..255) and 16-bit (0..65535) components.
// Luma-chroma models are computed in double in the written order; the way to the model
// truncates, the way back rounds; chroma carries an offset of 128 (32768). The HLS hue is
// computed in 1536 (393216) units a turn and stored divided by 6. HSV is pshsv.h's.
#pragma once

#include <cstdint>

namespace plugsupport::colormodels {

enum ColorModel { kModelRGB, kModelHSV, kModelCMY, kModelCMYKPositive, kModelCMYKNegative, kModelYCbCr, kModelYIQ,
                  kModelYUV, kModelHLS, kModelCount };

void RGBToHLS8(unsigned r, unsigned g, unsigned b, uint8_t *h, uint8_t *l, uint8_t *s);
void RGBToHLS16(unsigned r, unsigned g, unsigned b, uint16_t *h, uint16_t *l, uint16_t *s);
void RGBToYCbCr8(unsigned r, unsigned g, unsigned b, uint8_t *y, uint8_t *cb, uint8_t *cr);
void RGBToYCbCr16(unsigned r, unsigned g, unsigned b, uint16_t *y, uint16_t *cb, uint16_t *cr);
void RGBToYIQ8(unsigned r, unsigned g, unsigned b, uint8_t *y, uint8_t *i, uint8_t *q);
void RGBToYIQ16(unsigned r, unsigned g, unsigned b, uint16_t *y, uint16_t *i, uint16_t *q);
void RGBToYUV8(unsigned r, unsigned g, unsigned b, uint8_t *y, uint8_t *u, uint8_t *v);
void RGBToYUV16(unsigned r, unsigned g, unsigned b, uint16_t *y, uint16_t *u, uint16_t *v);
void RGBToHSV8(unsigned r, unsigned g, unsigned b, uint8_t *h, uint8_t *s, uint8_t *v);
void RGBToHSV16(unsigned r, unsigned g, unsigned b, uint16_t *h, uint16_t *s, uint16_t *v);

void HSV8ToRGB(unsigned h, unsigned s, unsigned v, uint8_t *r, uint8_t *g, uint8_t *b);
void HSV16ToRGB(unsigned h, unsigned s, unsigned v, uint16_t *r, uint16_t *g, uint16_t *b);
void HLS8ToRGB(unsigned h, unsigned l, unsigned s, uint8_t *r, uint8_t *g, uint8_t *b);
void HLS16ToRGB(unsigned h, unsigned l, unsigned s, uint16_t *r, uint16_t *g, uint16_t *b);
void YCbCr8ToRGB(unsigned y, unsigned cb, unsigned cr, uint8_t *r, uint8_t *g, uint8_t *b);
void YCbCr16ToRGB(unsigned y, unsigned cb, unsigned cr, uint16_t *r, uint16_t *g, uint16_t *b);
void YIQ8ToRGB(unsigned y, unsigned i, unsigned q, uint8_t *r, uint8_t *g, uint8_t *b);
void YIQ16ToRGB(unsigned y, unsigned i, unsigned q, uint16_t *r, uint16_t *g, uint16_t *b);
void YUV8ToRGB(unsigned y, unsigned u, unsigned v, uint8_t *r, uint8_t *g, uint8_t *b);
void YUV16ToRGB(unsigned y, unsigned u, unsigned v, uint16_t *r, uint16_t *g, uint16_t *b);
int HueToRGBComponent(int h, int m1, int m2);
int HueToRGBComponent16(int h, int m1, int m2);

// The model's components (red, green, blue in for index 0, cyan... for 2) by model index,
// for the models computed here (not the CMYK ones): false for those.
bool ToModel8(int model, unsigned r, unsigned g, unsigned b, uint8_t out[3]);
bool ToModel16(int model, unsigned r, unsigned g, unsigned b, uint16_t out[3]);
bool FromModel8(int model, unsigned c0, unsigned c1, unsigned c2, uint8_t rgb[3]);
bool FromModel16(int model, unsigned c0, unsigned c1, unsigned c2, uint16_t rgb[3]);

}  // namespace plugsupport::colormodels
