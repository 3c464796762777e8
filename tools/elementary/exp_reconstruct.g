# Reconstruction error of the exp kernel: ExpKernel in
# src/platform/elementary_exp_log.cpp, from tt = ProductSplit(high.Hi, ...,
# low.Hi, ...) to v = FastTwoSum(v0.Hi, vlo), and the total relative error
# against kExpRelErr = 2^-89. Same on the FMA and the Dekker path (their exact
# products give the same pairs).
# Run: gappa tools/elementary/exp_reconstruct.g (status 0 when proven).
#
# Inputs: the table entries high = (hHi, hLo) ~ 2^(i/64), low = (lHi, lLo) ~
# 2^(j/4096) (Lo = RN(value - Hi), so |Lo| <= 2^-53 and Hi + Lo within 2^-106
# of the value, which is >= 1: relative errors e1, e2 <= 2^-106 (1 + 2^-12));
# p = (pHi, pLo) from the polynomial step, |pHi| <= 8.4625e-5 and
# |pLo| <= 2^-67 (exp_eval.g proves |p| <= 8.4625e-5; FastTwoSum makes pLo at
# most ulp(pHi)/2), with 1 + M = 1 + p + eP, |eP| <= 1.8737e-28, M =
# e^(rH + rL) - 1 (exp_eval.g: 1.87366e-28).
# The reduction: e^(x - k ln2/4096) = (1 + M)(1 + eR), |eR| <= 2.61e-28 =
# 2^-91.63, from the kernel comment's |delta_r| <= 2^-91.7 (exp_reduce.g
# proves |delta_r| <= 1.6085e-28, so |e^delta_r - 1| < 1.61e-28).
# Every double operation is RN (rnd). Modelled as exact, by the conditions in
# elementary_core.h and the kernel comment (by hand): the exact products
# tt = hHi lHi and g = ttHi pHi (Dekker with the tables' splits, or FMA), and
# the two FastTwoSums (|ttHi| >= |gHi|; |vlo| far below |v0Hi|).
#
# The target: Y = 2^(i/64) 2^(j/4096) e^(x - k ln2/4096) = e^x / 2^e.
# Proven: |Y - v| <= 2^-90.84 |v| (v = vHi + vLo, gappa: 4.4864e-28 = 2^-90.848),
# the form RoundChecked needs (relative to the computed value), below 2^-89.

# The proven bound is held to the kernel's ("kernel: FILE NAME >= VALUE", a
# file of src/platform/) by tests/elementary.
# kernel: elementary_exp_log.cpp kExpRelErr >= 4.487e-28

@rnd = float<ieee_64,ne>;

hHi = rnd(HH); hLo = rnd(HL); lHi = rnd(LH); lLo = rnd(LL);
pHi = rnd(PH); pLo = rnd(PL);

# The code, in its order.
ttHi rnd= hHi * lHi;
ttLo = hHi * lHi - ttHi;
tl rnd= ttLo + (hHi * lLo + hLo * lHi);
gHi rnd= ttHi * pHi;
gLo = ttHi * pHi - gHi;
v0Hi rnd= ttHi + gHi;
v0Lo = (ttHi + gHi) - v0Hi;
vlo rnd= v0Lo + (gLo + (tl + (ttHi * pLo + tl * pHi)));
v = v0Hi + vlo;

# The same without rounding, and the target.
Mtl = ttLo + (hHi * lLo + hLo * lHi);
Mvlo = v0Lo + (gLo + (Mtl + (ttHi * pLo + Mtl * pHi)));
T = (hHi + hLo) * (lHi + lLo);
p = pHi + pLo;
X = (1 + e1) * (1 + e2) * (1 + eR) - 1;
Y = T * (1 + X) * (1 + p + eP);

{ hHi in [1, 1.9786] /\ |hLo| <= 1b-53 /\ lHi in [1, 1.0108] /\ |lLo| <= 1b-53
  /\ |pHi| <= 8.4625e-5 /\ |pLo| <= 1b-67
  /\ |e1| <= 4097b-118 /\ |e2| <= 4097b-118
  /\ |eP| <= 1.8737e-28 /\ |eR| <= 2.61e-28
  ->
  # The divisors of the hints below are positive.
  T in [0.99, 2.1] /\ Y in [0.99, 2.1] /\ v in [0.99, 2.1]
  /\ |(v - Y) / v| <= 4.487e-28 }

# The rounding errors of vlo, the dropped hLo lLo and Mtl pLo, the tables'
# errors, the polynomial's and the reduction's.
(v - Y) / v -> ((v - Y) / Y) / (1 + (v - Y) / Y);
(v - Y) / Y -> ((v - Y) / T) / ((1 + X) * (1 + p + eP));
(v - Y) / T -> (vlo - Mvlo) / T + (-(hLo * lLo) * (1 + p) - Mtl * pLo) / T - ((1 + p) * X + eP * (1 + X));
X -> e1 + e2 + eR + e1 * e2 + (e1 + e2) * eR + e1 * e2 * eR;
