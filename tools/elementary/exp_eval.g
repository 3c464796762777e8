# Evaluation error of the exp kernel's polynomial step: ExpKernel in
# src/platform/elementary_exp_log.cpp, from r1 = (r.Hi + kSplit) - kSplit to
# p = FastTwoSum(a.Hi, lo), the same on the FMA and the Dekker path.
# Run: gappa tools/elementary/exp_eval.g (status 0 when every goal is proven).
#
# Inputs: rH = r.Hi, rL = r.Lo, the reduced argument as computed (a normalized
# pair: |rL| <= ulp(rH)/2 <= 2^-67), |rH| <= 8.462e-5 (exp_reduce.g proves
# |rH + rL| <= 8.4614e-5).
# Every double operation is RN (rnd); r1 is rH rounded to a multiple of 2^-39
# (the shift constant 1.5 2^13 lies in the binade of ulp 2^-39). Modelled as
# exact, with the reason given in the kernel's comment and checked by hand:
#   d = rH - r1 (Sterbenz, or both multiples of ulp(rH));
#   FastTwoSum(r1, s/2) and FastTwoSum(a.Hi, lo): aHi + aLo = r1 + s/2 and
#   p.Hi + p.Lo = aHi + lo (their operand order conditions).
# s = r1 * r1 is written as rounded; gappa proves the rounding exact.
#
# The target: M = e^(rH + rL) - 1 = Y + (1 + Y)(e^R2 - 1), r1 + R2 = rH + rL,
# Y = e^r1 - 1 = P(r1) + epsA with P the polynomial (r1 + r1^2/2 + c3 r1^3 +
# ... + c6 r1^6) and |epsA| <= 8.952e-31 (exp.sollya's supnorm 8.95104e-31
# on |r1| <= 8.47e-5, proven below to hold), e^R2 - 1 = R2 + R2^2/2 + theta,
# |theta| <= |R2|^3/6 (1 + 2^-30) < 2^-122 for |R2| <= 2^-40 + 2^-66
# (proven below).
#
# Proven: |p.Hi + p.Lo - (e^(rH + rL) - 1)| <= 1.8737e-28 < 2^-92.1 (gappa's
# bound: 1.87366e-28 = 2^-92.108; the kernel comment's hand bound is 2^-91.75),
# and |p.Hi + p.Lo| <= 8.4625e-5; both are hypotheses of exp_reconstruct.g.
# The reduction error (rH + rL against x - k ln2/4096): exp_reduce.g; the
# reconstruction v = T (1 + p): exp_reconstruct.g.

@rnd = float<ieee_64,ne>;
@fix39 = fixed<-39,ne>;

# Every constant of the code is marked with where the kernel holds it
# ("kernel: FILE NAME", a file of src/platform/); tests/elementary holds the
# two to the same bits.
c3 = 0x1.5555555555555p-3;  # kernel: elementary_exp_log.cpp kExpC3
c4 = 0x1.5555555555555p-5;  # kernel: elementary_exp_log.cpp kExpC4
c5 = 0x1.11111423a0878p-7;  # kernel: elementary_exp_log.cpp kExpC5
c6 = 0x1.6c16c7877a6e4p-10;  # kernel: elementary_exp_log.cpp kExpC6

rH = rnd(RH);
rL = rnd(RL);

# The code, in its order.
r1 = fix39(rH);
d = rH - r1;
r2 rnd= d + rL;
s rnd= r1 * r1;
aHi rnd= r1 + 0.5 * s;
aLo = (r1 + 0.5 * s) - aHi;
q rnd= (c3 + r1 * c4) + s * (c5 + r1 * c6);
cubic rnd= (s * r1) * q;
hiTail rnd= aLo + cubic;
corr rnd= r2 * (aHi + (hiTail + 0.5 * r2));
lo rnd= d + (rL + (hiTail + corr));
p = aHi + lo;

# The same without rounding, and the target.
R2 = d + rL;
Mq = (c3 + r1 * c4) + s * (c5 + r1 * c6);
Mcubic = (s * r1) * Mq;
MhiTail = aLo + Mcubic;
Mcorr = R2 * (aHi + (MhiTail + 0.5 * R2));
Mlo = d + (rL + (MhiTail + Mcorr));
P = r1 + 0.5 * s + Mcubic;
Y = P + epsA;
M = Y + (1 + Y) * (R2 + 0.5 * R2 * R2 + theta);

{ rH in [-8.462e-5, 8.462e-5] /\ rL in [-1b-67, 1b-67]
  /\ epsA in [-8.952e-31, 8.952e-31] /\ theta in [-1b-122, 1b-122]
  ->
  s - r1 * r1 in [0, 0]
  /\ r1 in [-8.47e-5, 8.47e-5]
  /\ |R2| <= 67108865b-66
  /\ |p| <= 8.4625e-5
  /\ |p - M| <= 1.8737e-28 }

# p - M: the rounding errors (lo - Mlo) and what the code leaves out
# (epsA, and the terms Y R2^2/2, (1 + Y) theta, R2 epsA of M).
p - M -> (lo - Mlo) + (aHi + Mlo - M);
aHi + Mlo - M -> -epsA - (0.5 * Y * R2 * R2 + (1 + Y) * theta + R2 * epsA);
