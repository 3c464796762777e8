/*
 * Runs Power on Real48 operands and compares the returned double, or the status of the stop, with
 * what is expected. The table's operands are written as Extended and narrowed by Real just before
 * the call, so Power sees the rounded values. A second test bounds the time taken by huge
 * exponents.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>

#include "formula/evaluate.h"
#include "support/stopper.h"
#include "support/extended_literal.h"

namespace {

Real48 Real(Extended v) { return ToReal48(v, "test"); }

struct PowerCase {
  Extended a, b;
  std::optional<double> value;  // empty: the run stops
  // What StatusOf has to give when the call returns normally, so rows with a value leave it out.
  int status = -1;
};

TEST(Power, Table) {
  const PowerCase cases[] = {
      // positive base: e^(b ln a)
      {2, 0.5, std::sqrt(2.0)},
      {10, 3, 1000},
      {10, 4, 10000},
      {2, -1, 0.5},
      {4, 0.5, 2},
      {2, 1024, {}, 205},
      {10, 400, {}, 205},
      {2, -1080, 0},
      // base zero or below: integral exponents by repeated products
      {-2, 3, -8},
      {-2, 2, 4},
      {-0.5, 3, -0.125},
      {0, 2, 0},
      {0, 1, 0},
      {-2, 1, -2},
      {-2, 1023, -0x1p1023},
      {-2, 1024, {}, 205},
      {-1, 65535, -1},
      {-0.5, 65535, -0.0},
      {-2, 0.5, {}, 16},
      {0, 0.5, {}, 16},
      {-8, Extended(1.0) / 3, {}, 16},
      // exponent 0 and negative exponents
      {-2, 0, 1},
      {0, 0, 1},
      {-2, -1, -0.5},
      {-2, -2, 0.25},
      {-10, -3, static_cast<double>(1 / -Extended(1000.0))},
      {0, -1, {}, 16},
      {-0.5, -1100, {}, 205},
      // exponents beyond 65535: the value without the products
      {-1, 65536, 1},
      {-1, 65537, -1},
      {-1, 0x1p126, 1},
      {0, 70000, 0},
      {0, -70000, {}, 16},
      {-2, 70000, {}, 205},
      {-2, 70001, {}, 205},
      {-0.5, 70000, 0},
      {-0.5, 70001, -0.0},
      {-2, -70000, 0},
      {-1.0000001_x, 1e30, {}, 205},
      {-0.99_x, 0x1p126, 0},
      {-(Extended(1.0) + Extended(0x1p-39)), 70001, static_cast<double>(-expl(70001 * log1pl(static_cast<long double>(0x1p-39))))},
  };
  RunCapture run;
  for (const PowerCase& c : cases) {
    std::optional<double> got;
    int status = StatusOf([&] { got = Power(Real(c.a), Real(c.b)); });
    const double a = static_cast<double>(c.a), b = static_cast<double>(c.b);
    EXPECT_EQ(status, c.status) << a << " ^ " << b;
    // A stop leaves got empty, so the status check above is then the only one that reports.
    if (c.value && got) {
      // Exact equality, with no tolerance for the last bit.
      EXPECT_EQ(*got, *c.value) << a << " ^ " << b;
      // -0.0 == 0.0 holds, so only the sign bit tells them apart: -0.5 ^ 65535 underflows to -0.0,
      // but -0.5 ^ 70000 to 0.
      EXPECT_EQ(std::signbit(*got), std::signbit(*c.value)) << a << " ^ " << b;
    }
  }
}

TEST(Power, HugeExponentsReturnAtOnce) {
  // A loop over the exponent would run for 2^126 products.
  RunCapture run;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) {
    // 2^126 - 2^87 = (2^39 - 1) 2^87 fits 40 significant bits and is even, hence 1 and not -1.
    ASSERT_EQ(Power(Real(-1), Real(Extended(0x1p126) - Extended(0x1p87))), 1);
    ASSERT_EQ(Power(Real(-Extended(0.75)), Real(Extended(0x1p120))), 0);
    ASSERT_EQ(StatusOf([] { Power(Real(-Extended(0.75)), Real(-Extended(0x1p120))); }), 205);
  }
  // Wall time for all 3000 calls together.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
