# Values of the formula functions as the evaluator should print them ('%#.9g'), from Python's
# math library with the short degree constants the evaluator uses. Run with python3; the output
# is pasted into mechanics/formula/tests/functions_test.cpp.
import math

d2r = 0.017453293
r2d = 57.29578
cases = [
    ("=@COS(60)", math.cos(d2r * 60)),
    ("=@SIN(30)", math.sin(d2r * 30)),
    ("=@TAN(45)", math.tan(d2r * 45)),
    ("=@ACOS(0.5)", r2d * math.acos(0.5)),
    ("=@ACOS(-1)", r2d * math.acos(-1)),
    ("=@ASIN(1)", r2d * math.asin(1)),
    ("=@ATAN(1)", r2d * math.atan(1)),
    ("=@ATAN(2)", r2d * math.atan(2)),
    ("=@SQRT(2)", math.sqrt(2)),
    ("=@EXP(1)", math.exp(1)),
    ("=@LOG(2)", math.log10(2)),
    ("=@LN(10)", math.log(10)),
    ("=@ABS(-2.5)", abs(-2.5)),
    ("=@SQRT(@ABS(-16))", math.sqrt(abs(-16))),
    ("=@HART2EV*2", 27.2113961 * 2),
    ("=@KCAL2HART*627.5095602", 0.0015936012188902426 * 627.5095602),
    ("=@PI", math.pi),
    ("=@cos(60)+@Sin(30)", math.cos(d2r * 60) + math.sin(d2r * 30)),
]
for formula, value in cases:
    print('{"%s", "%s", 0},' % (formula, '%#.9g' % value))
