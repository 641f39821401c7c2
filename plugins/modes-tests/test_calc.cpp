// The image calculator's computation: the checks in order, the result types, the formulas.
#include <calctool/calcdata.h>
#include <gtest/gtest.h>

#include "modestest.h"

using calctool::CalcData;
using ZkWA2000::WA;

namespace {

struct Calc {
  modes::Host &h;
  LVTOOLINSTANCE *t;
  CalcData *d;
  explicit Calc(modes::Host &host) : h(host), t(host.Create("Calculator")), d(nullptr) {
    if (t) d = static_cast<CalcData *>(LVGetDataAddress(h.s, t));
  }
  ~Calc() {
    if (t) LVDeleteTool(h.s, t);
  }
  void Operand(int i, WA *wa, int channel = 0) {
    if (d->wa[i]) d->wa[i]->Release();
    d->wa[i] = wa;
    if (wa) wa->AddRef();
    d->channel[i] = channel;
  }
  // the run's result (the newest image the host got) or null; the code in *r
  WA *Run(int *r) {
    const size_t before = h.host->newImages.size();
    *r = LVToolExecute(h.s, t, 0, 2, nullptr, nullptr);
    return h.host->newImages.size() > before ? h.host->newImages.back().wa : nullptr;
  }
};

WA *Grey(int type, int v) {
  WA *wa = modes::NewImage(type, 2, 1);
  modes::Put(wa, 0, 0, v);
  modes::Put(wa, 1, 0, v);
  return wa;
}

TEST(CalcRun, ChecksInOrder) {
  modes::Host h("modes_calc_checks");
  WA *a = Grey(8, 10), *b = modes::NewImage(8, 3, 1);
  struct Case {
    int op, useMask;
    WA *op1, *op2, *mask;
    const char *text;
  } cases[] = {{2, 1, a, a, nullptr, "No mask operand selected!"},
               {0, 0, nullptr, nullptr, nullptr, "No operands selected!"},
               {0, 0, a, nullptr, nullptr, "No operand 2 selected!"},
               {7, 0, nullptr, nullptr, nullptr, "No operand 1 selected!"},
               {6, 0, a, a, nullptr, "Operands identical. Processing will have no effect!"},
               {6, 0, a, b, nullptr, "All operands must have same size!"},
               {8, 1, a, nullptr, b, "All operands must have same size!"}};
  for (const Case &c : cases) {
    Calc calc(h);
    ASSERT_TRUE(calc.d);
    calc.d->operation = c.op;
    calc.d->useMask = c.useMask;
    calc.Operand(0, c.op1);
    calc.Operand(1, c.op2);
    calc.Operand(2, c.mask);
    LvClearMessageBoxes();
    int r = -1;
    EXPECT_FALSE(calc.Run(&r));
    EXPECT_EQ(r, LVE_TOOLSHOWN);
    EXPECT_EQ(modes::LastBox(), c.text) << c.op;
  }
  a->Release();
  b->Release();
}

TEST(CalcRun, GreyFormulas) {
  modes::Host h("modes_calc_grey");
  struct Case {
    int op, v1, v2, value, offset, scale, percent;
    int want;
  } cases[] = {
      {0, 100, 51, 200, 0, 10, 500, 75},      // Add, Value 2.00: the average, truncated
      {1, 80, 80, 100, 128, 10, 500, 128},    // Subtract of equal levels, Offset 128
      {1, 10, 80, 100, 0, 10, 500, 0},        // a negative difference clamps to 0
      {6, 10, 30, 100, 0, 25, 500, 50},       // Difference, Scale 2.5
      {2, 100, 51, 100, 0, 10, 500, 75},      // Blend 50 %
      {3, 200, 100, 100, 0, 10, 500, 78},     // Multiply
      {4, 200, 100, 100, 0, 10, 500, 200},    // Lighter
      {5, 200, 100, 100, 0, 10, 500, 100},    // Darker
      {7, 200, 0, 100, 100, 10, 500, 255},    // Shift past white clamps
      {0, 100, 51, 0, 0, 10, 500, 255},       // Value 0 from a settings file is held to 1 (no division by 0)
  };
  for (const Case &c : cases) {
    WA *a = Grey(8, c.v1), *b = Grey(8, c.v2);
    Calc calc(h);
    calc.d->operation = c.op;
    calc.d->value = c.value, calc.d->offset = c.offset, calc.d->scale = c.scale, calc.d->percent = c.percent;
    calc.Operand(0, a);
    if (c.op != 7) calc.Operand(1, b);
    int r = -1;
    WA *out = calc.Run(&r);
    ASSERT_EQ(r, 0) << c.op;
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetType(), 8);
    EXPECT_EQ(modes::Get(out, 1, 0)[0], std::min(c.want, 255)) << "operation " << c.op;
    a->Release();
    b->Release();
  }
}

TEST(CalcRun, ChannelsColourAndDepths) {
  modes::Host h("modes_calc_colour");
  {  // one colour image, channels red and green: a grey result from different operands
    WA *rgb = modes::NewImage(16, 2, 1);
    modes::Put(rgb, 0, 0, 200, 100, 50);
    Calc calc(h);
    calc.d->operation = 6;
    calc.d->scale = 10;
    calc.Operand(0, rgb, 1);
    calc.Operand(1, rgb, 2);
    int r = -1;
    WA *out = calc.Run(&r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(out->GetType(), 8);
    EXPECT_EQ(modes::Get(out, 0, 0)[0], 100);
    rgb->Release();
  }
  {  // Lighter on colour with equal channel sums takes operand 2's pixel
    WA *a = modes::NewImage(16, 1, 1), *b = modes::NewImage(16, 1, 1);
    modes::Put(a, 0, 0, 90, 0, 0);
    modes::Put(b, 0, 0, 0, 0, 90);
    Calc calc(h);
    calc.d->operation = 4;
    calc.Operand(0, a);
    calc.Operand(1, b);
    int r = -1;
    WA *out = calc.Run(&r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(modes::Get(out, 0, 0), std::vector<int>({0, 0, 90}));
    a->Release();
    b->Release();
  }
  {  // 8-bit white mixed with 16-bit: scaled by 256, so Multiply keeps the 16-bit level
    WA *a = Grey(8, 255), *b = Grey(32, 40000);
    Calc calc(h);
    calc.d->operation = 3;
    calc.Operand(0, a, 4);
    calc.Operand(1, b, 4);
    int r = -1;
    WA *out = calc.Run(&r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(out->GetType(), 32);
    EXPECT_EQ(modes::Get(out, 0, 0)[0], int(65280LL * 40000 / 65535));
    a->Release();
    b->Release();
  }
  {  // 16-bit Extract with a 16-bit mask: white keeps operand 1, black gives the colour
    WA *a = modes::NewImage(64, 2, 1), *m = modes::NewImage(32, 2, 1);
    modes::Put(a, 0, 0, 60000, 30000, 1000);
    modes::Put(a, 1, 0, 60000, 30000, 1000);
    modes::Put(m, 0, 0, 65535);
    modes::Put(m, 1, 0, 0);
    Calc calc(h);
    calc.d->operation = 8;
    calc.d->useMask = 1;
    calc.Operand(0, a);
    calc.Operand(2, m);
    int r = -1;
    WA *out = calc.Run(&r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(out->GetType(), 64);
    EXPECT_EQ(modes::Get(out, 0, 0), std::vector<int>({60000, 30000, 1000}));
    EXPECT_EQ(modes::Get(out, 1, 0), std::vector<int>({0, 0, 0}));  // the foreground colour (black here)
    a->Release();
    m->Release();
  }
}

}  // namespace

namespace {

TEST(CalcPane, OperationControls) {
  modes::Host h("modes_calc_pane");
  h.host->profile["Calculator/Operation"] = "12";  // read as Extract
  plugtest::Pane p(h, "Calculator");
  ASSERT_TRUE(p.window);
  auto *d = static_cast<CalcData *>(LVGetDataAddress(p.s, p.tool));
  EXPECT_EQ(d->operation, 8);
  EXPECT_EQ(SendMessageA(p.Item(215), CB_GETCURSEL, 0, 0), 8);
  EXPECT_FALSE(IsWindowEnabled(p.Item(204)));  // no operand 2 for Extract
  // Blend without the mask: the percent field; the mask on: the field off, the mask controls on
  SendMessageA(p.Item(215), CB_SETCURSEL, 2, 0);
  p.Command(215, CBN_SELCHANGE);
  EXPECT_EQ(d->operation, 2);
  EXPECT_EQ(p.Text(206), "Per&cent:");
  EXPECT_TRUE(IsWindowEnabled(p.Item(212)));
  EXPECT_FALSE(IsWindowEnabled(p.Item(205)));
  CheckDlgButton(p.window, 211 + p.shift, BST_CHECKED);
  p.Command(211, BN_CLICKED);
  EXPECT_FALSE(IsWindowEnabled(p.Item(212)));
  EXPECT_TRUE(IsWindowEnabled(p.Item(205)));
  EXPECT_EQ(p.Text(217), "Dst = (Op1*Mask + Op2*(255-Mask))/256");
  // Add: the field is the Value in hundredths
  SendMessageA(p.Item(215), CB_SETCURSEL, 0, 0);
  p.Command(215, CBN_SELCHANGE);
  EXPECT_EQ(p.Text(206), "S&cale:");
  p.Type(212, "1.5");
  p.Command(212, EN_KILLFOCUS);
  EXPECT_EQ(d->value, 150);
  p.Type(213, "-300");
  p.Command(213, EN_KILLFOCUS);
  EXPECT_EQ(d->offset, -255);
}

}  // namespace
