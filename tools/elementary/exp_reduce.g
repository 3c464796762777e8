# Argument reduction of the exp kernel: ExpKernel in
# src/platform/elementary_exp_log.cpp, from kd = (xh * ExpInvLn2 + kShift) -
# kShift to r = TwoSum(..), on both paths: the FMA one (rh, rl from
# ExpLn2Fma) and the plain one (s, u, low from ExpLn2Part).
# Run: gappa tools/elementary/exp_reduce.g (status 0 when every goal is proven).
#
# Inputs: xh (|xh| <= 11400), xl (|xl| <= 2^-40; 0 for a double argument),
# ln2o = ln2/4096 by its properties (checked with sollya at 400 bits):
# |ln2o - L0 - L1| = |ln2o - P0 - P1 - P2| = 2^-122.43 < 1.3936e-37 and
# |ExpInvLn2 ln2o - 1| = 2^-55.98 < 2^-55.
# Every double operation is RN (rnd); fma(a, b, c) rounds once. Modelled by
# hand: the shift constant gives kd = the integer nearest RN(xh ExpInvLn2)
# (|.| < 2^51; int<ne>); TwoSum is exact for any operands, so r.Hi + r.Lo =
# rh + rl (FMA) and = u.Hi + low (plain), and u.Lo, s.Lo are the exact
# remainders; xh is a multiple of 2^-66 (@FIX(xh, -66)): true when
# |xh| >= 2^-14, and for |xh| < 2^-14 kd = 0 and every step is exact.
#
# Proven: |kd| <= 67365779 < 2^26.006; |xh - kd ln2o| <= 8.4613e-5;
# rh = xh - kd L0 exactly (the FMA), kd P0 and kd P1 exact (the plain path);
# the reduced argument r = r.Hi + r.Lo against x - kd ln2o:
#   FMA path:   |delta_r| <= 1.1037e-28 = 2^-92.87,
#   plain path: |delta_r| <= 1.6085e-28 = 2^-92.33,
# and |r| <= 8.4614e-5 (so |r.Hi| <= 8.462e-5, exp_eval.g's hypothesis).
# e^x = 2^e T e^r e^delta_r: exp_reconstruct.g takes |e^delta_r - 1| <=
# 2.61e-28 (the kernel comment's 2^-91.7), which this covers.

@rnd = float<ieee_64,ne>;
@rint = int<ne>;

# Every constant of the code is marked with where the kernel holds it
# ("kernel: FILE NAME", a file of src/platform/); tests/elementary holds the
# two to the same bits.
InvLn2 = 0x1.71547652b82fep+12;  # kernel: elementary_exp_log_tables.inc ExpInvLn2
L0 = 0x1.62e42fefa39efp-13;  # kernel: elementary_exp_log_tables.inc ExpLn2Fma[0]
L1 = 0x1.abc9e3b39803fp-68;  # kernel: elementary_exp_log_tables.inc ExpLn2Fma[1]
P0 = 0x1.62e43p-13;  # kernel: elementary_exp_log_tables.inc ExpLn2Part[0]
P1 = -0x1.05c611p-41;  # kernel: elementary_exp_log_tables.inc ExpLn2Part[1]
P2 = 0x1.abc9e3b39803fp-68;  # kernel: elementary_exp_log_tables.inc ExpLn2Part[2]

xh = rnd(XH);
xl = rnd(XL);

# The code, in its order.
kt rnd= xh * InvLn2;
kd = rint(kt);
# FMA path.
rh = rnd(xh - kd * L0);
rl = rnd(xl - kd * L1);
deltaF = (rh + rl) - (xh + xl - kd * ln2o);
# Plain path.
mP0 rnd= kd * P0;
sHi rnd= xh - mP0;
sLo = (xh - mP0) - sHi;
mP1 rnd= kd * P1;
uHi rnd= sHi - mP1;
uLo = (sHi - mP1) - uHi;
low rnd= ((sLo + uLo) - kd * P2) + xl;
deltaD = (uHi + low) - (xh + xl - kd * ln2o);

{ |xh| <= 11400 /\ @FIX(xh, -66) /\ |xl| <= 1b-40
  /\ ln2o in [0.000169225, 0.000169226]
  /\ ln2o - L0 - L1 in [-1.3936e-37, 1.3936e-37]
  /\ ln2o - P0 - P1 - P2 in [-1.3936e-37, 1.3936e-37]
  /\ InvLn2 * ln2o - 1 in [-1b-55, 1b-55]
  ->
  |kd| <= 67365779 /\ |xh - kd * ln2o| <= 8.4613e-5
  /\ rh - (xh - kd * L0) in [0, 0]
  /\ mP0 - kd * P0 in [0, 0] /\ mP1 - kd * P1 in [0, 0]
  /\ |deltaF| <= 1.1037e-28 /\ |deltaD| <= 1.6085e-28
  /\ |rh + rl| <= 8.4614e-5 /\ |uHi + low| <= 8.4614e-5 }

xh - kd * ln2o -> ln2o * ((xh * InvLn2 - kd) - xh * (InvLn2 * ln2o - 1) / ln2o);
xh * InvLn2 - kd -> (kt - kd) - (kt - xh * InvLn2);
deltaF -> (rh - (xh - kd * L0)) + (rl - (xl - kd * L1)) + kd * (ln2o - L0 - L1);
deltaD -> (low - (((sLo + uLo) - kd * P2) + xl)) + kd * (ln2o - P0 - P1 - P2) - (mP0 - kd * P0) - (mP1 - kd * P1);
