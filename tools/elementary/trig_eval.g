# Evaluation error of the sine and cosine kernel's polynomial chains:
# SinCosKernel in src/platform/elementary_trig.cpp, the lines pc = ..., ps =
# ... (MultiplyAdd: a * b + c rounded twice on the plain path, once as a
# fused multiply-add on the FMA path; both are modelled) and the products
# A.Hi * pc and y.Hi * ps inside poly.
# Run: gappa tools/elementary/trig_eval.g (status 0 when every goal is proven).
#
# Inputs: th (|th| <= 2^-8), qh = RN(th th) (the high part of the exact
# square), Ah = A.Hi and yh = y.Hi, doubles of any magnitude in
# [2^-100, 1] (A = 0 for the sine with i = 0 makes its chain vanish; y.Hi = 0
# likewise). Pc, Ps: the polynomials c0 + c1 q + c2 q^2, s0 + s1 q + s2 q^2
# at q = qh. Every double operation is RN (rnd).
#
# Proven, with u = 2^-53, on both paths:
#   |pc - Pc(qh)| <= 0.7501u |Pc(qh)|,   |ps - Ps(qh)| <= 0.9377u |Ps(qh)|;
#   |RN(Ah pc) - Ah Pc(qh)| <= 1.7501u |Ah Pc(qh)|,
#   |RN(yh ps) - yh Ps(qh)| <= 1.9377u |yh Ps(qh)|.
# With the rounding of their sum (u (|Ah pc| + |yh ps|), by hand) the chains
# stay within 2.76u and 2.94u: below the 6.0001u (A chain) and 5.0001u
# (B chain) that tools/elementary/trig_bounds.sollya charges (tPoly).
# Left to the comment and trig_bounds.sollya (by hand): qh against t^2 (the
# dPc, dPs terms), q1^2, the final product, G, M, the low sum and the tables.

@rnd = float<ieee_64,ne>;

# Every constant of the code is marked with where the kernel holds it
# ("kernel: FILE NAME", a file of src/platform/); tests/elementary holds the
# two to the same bits.
c0 = 0x1.5555555555555p-5;  # kernel: elementary_trig.cpp kC0
c1 = -0x1.6c16c16a30fd7p-10;  # kernel: elementary_trig.cpp kC1
c2 = 0x1.9fc939af7497dp-16;  # kernel: elementary_trig.cpp kC2
s0 = 0x1.1111111111111p-7;  # kernel: elementary_trig.cpp kS0
s1 = -0x1.a01a019f57afap-13;  # kernel: elementary_trig.cpp kS1
s2 = 0x1.71bde7f814064p-19;  # kernel: elementary_trig.cpp kS2

th = rnd(TH);
Ah = rnd(AH);
yh = rnd(YH);

# The code: plain path (two roundings per MultiplyAdd), then the FMA path.
qh rnd= th * th;
pc rnd= (c2 * qh + c1) * qh + c0;
ps rnd= (s2 * qh + s1) * qh + s0;
ac rnd= Ah * pc;
bs rnd= yh * ps;
pcF = rnd(rnd(c2 * qh + c1) * qh + c0);
psF = rnd(rnd(s2 * qh + s1) * qh + s0);
acF rnd= Ah * pcF;
bsF rnd= yh * psF;

# The same without rounding.
Pc = (c2 * qh + c1) * qh + c0;
Ps = (s2 * qh + s1) * qh + s0;

{ |th| <= 1b-8 /\ |Ah| in [1b-100, 1] /\ |yh| in [1b-100, 1]
  ->
  |(pc - Pc) / Pc| <= 8.3278e-17 /\ |(ps - Ps) / Ps| <= 1.0410e-16
  /\ |(pcF - Pc) / Pc| <= 8.3278e-17 /\ |(psF - Ps) / Ps| <= 1.0410e-16
  /\ |(ac - Ah * Pc) / (Ah * Pc)| <= 1.9430e-16 /\ |(bs - yh * Ps) / (yh * Ps)| <= 2.1512e-16
  /\ |(acF - Ah * Pc) / (Ah * Pc)| <= 1.9430e-16 /\ |(bsF - yh * Ps) / (yh * Ps)| <= 2.1512e-16 }
