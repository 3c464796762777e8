# Evaluation error of the ln kernel's polynomial terms: LnFast in
# src/platform/elementary_exp_log.cpp, the lines zz = z.Hi * z.Hi,
# z3 = zz * z.Hi, q = ..., and the two products of
# small = z3 * q - z2 * (z1 + 0.5 * z2), and the z2 * z.Hi of the bound.
# Run: gappa tools/elementary/ln_eval.g (status 0 when every goal is proven).
#
# Inputs: the reduced argument z = D 2^-86 from the integer steps (a multiple
# of 2^-86, so 2^-86 <= |z| <= LnSecondReducedMax = 0x1.00d312p-15 unless
# z = 0, where every term is 0), z1 = z rounded to a multiple of 2^-40
# (halves up, as d1 = (D + 2^45) >> 46),
# z2 = z - z1 (|z2| <= 2^-41; the goals use 2^-86 <= |z2|, z2 = 0 makes the
# z2 terms vanish), zh = z.Hi = RN(z) (FastTwoSum(z1, z2) is exact).
# z1 + z2/2 is a nonzero multiple of 2^-87 when z2 != 0 (z1 = 0, or
# |z1| >= 2^-40 > |z2|/2): taken as a hypothesis.
# Every double operation is RN (rnd); Q is q's polynomial at the exact z.
#
# Proven, with u = 2^-53:
#   |RN(z3 q) - z^3 Q(z)| <= 2.5002u |z|^3  (the cubic term; by hand 2.668u);
#   |q - Q(z)| <= 1.5002u |Q(z)|;
#   |z|^3 <= (1 + 6u) |z3|, the factor the bound's kLnCubicErr term needs;
#   |RN(z2 RN(z1 + z2/2)) - z2 (z1 + z2/2)| <= 2.0004u |z2 (z1 + z2/2)|;
#   |z2 z| <= (1 + 3u) |RN(z2 zh)|, for the kLnZ2Err term (the comment's
#   1 + 2u is 1 + 2u + O(u^2): immaterial next to the factors to spare).
# The sollya hypothesis (ln.sollya: |p - ln(1+z)| <= 0.167u |z|^3) is not
# used here. Left to the kernel's comment (by hand): the rounding of the
# subtraction in small, the additions of lo1, lo2 and lo, the tables, and
# the sum of the terms into kLnRelErr |v.Hi| + kLnCubicErr |z3| +
# kLnZ2Err |z2 zh|.

@rnd = float<ieee_64,ne>;

# Every constant of the code is marked with where the kernel holds it
# ("kernel: FILE NAME", a file of src/platform/; "= VALUE" for a bound the
# hypotheses use); tests/elementary holds the two to the same bits.
c3 = 0x1.5555555555555p-2;  # kernel: elementary_exp_log.cpp kLnC3
c4 = -0x1.fffffffffffffp-3;  # kernel: elementary_exp_log.cpp kLnC4
c5 = 0x1.99999ca37c99ep-3;  # kernel: elementary_exp_log.cpp kLnC5
c6 = -0x1.555559e2618d3p-3;  # kernel: elementary_exp_log.cpp kLnC6
# kernel: elementary_exp_log_tables.inc LnSecondReducedMax = 0x1.00d312p-15

z = fixed<-86,ne>(Zr);
z1 = fixed<-40,nu>(z);
z2 = z - z1;

# The code, in its order.
zh = rnd(z);
zz rnd= zh * zh;
z3 rnd= zz * zh;
q rnd= (c3 + zh * c4) + zz * (c5 + zh * c6);
A rnd= z3 * q;
w rnd= z1 + 0.5 * z2;
B rnd= z2 * w;
zhz2 rnd= z2 * zh;

# The same without rounding.
Mz3 = z * z * z;
Mq = (c3 + z * c4) + (z * z) * (c5 + z * c6);
MA = Mz3 * Mq;
MB = z2 * (z1 + 0.5 * z2);

{ |z| in [1b-86, 0x1.00d312p-15] /\ |z2| in [1b-86, 1b-41]
  /\ |z1 + 0.5 * z2| in [1b-87, 1]
  ->
  rnd(z2) - z2 in [0, 0]
  /\ |(A - MA) / Mz3| <= 2.7757e-16
  /\ |(q - Mq) / Mq| <= 1.6655e-16
  /\ Mz3 / z3 in [9007199254740986b-53, 9007199254741000b-53]
  /\ |(B - MB) / MB| <= 2.2208e-16
  /\ (z2 * z) / zhz2 in [9007199254740989b-53, 9007199254740995b-53] }

(A - MA) / Mz3 -> (A - MA) / MA * Mq;
Mz3 / z3 -> 1 / (1 + (z3 - Mz3) / Mz3);
(z2 * z) / zhz2 -> 1 / (1 + (zhz2 - z2 * z) / (z2 * z));
