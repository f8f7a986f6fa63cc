#!/usr/bin/env python3
"""A transcription of the sheet's rule grammar, written from its description, that evaluates
seeded random rules and writes each with its status and printed text (random_rules.tsv).

The context: three molecule rows, the cell in row 2 and column 7 under the title T; the columns
A "=2.5", B "=A*@ROW", C "=C", D "=", E "=1/(@ROW-2)". Numbers are read with the C library's
strtod and printed with its snprintf("%#.9g"); pow and the mathematics come from libm, so the
two evaluators meet on every bit.

    python3 rules_reference.py > random_rules.tsv
"""
import ctypes
import random
import sys

libc = ctypes.CDLL("libc.so.6")
libm = ctypes.CDLL("libm.so.6")
libc.strtod.restype = ctypes.c_double
libc.strtod.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
libc.strtol.restype = ctypes.c_long
libc.strtol.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p), ctypes.c_int]
libc.snprintf.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_double]
for f in ("pow",):
    getattr(libm, f).restype = ctypes.c_double
    getattr(libm, f).argtypes = [ctypes.c_double, ctypes.c_double]
for f in ("cos", "sin", "tan", "acos", "asin", "atan", "sqrt", "exp", "log10", "log", "fabs", "trunc"):
    getattr(libm, f).restype = ctypes.c_double
    getattr(libm, f).argtypes = [ctypes.c_double]

D2R, R2D = 0.017453293, 57.29578
DBL_MAX = sys.float_info.max
CONSTANTS = {"ANGS2AU": 1.889726878, "HART2KCAL": 627.51, "HART2KJ": 2625.5, "HART2EV": 27.212,
             "KCAL2HART": 0.0015936001, "KCAL2KJ": 4.184, "KCAL2EV": 0.043365046,
             "KJ2HART": 0.0003808795, "KJ2KCAL": 0.23900574, "KJ2EV": 0.010364495,
             "EV2HART": 0.036748493, "EV2KCAL": 23.060047, "EV2KJ": 92.483237, "PI": 3.1415926536}
MATH = ("COS", "SIN", "TAN", "ACOS", "ASIN", "ATAN", "SQRT", "EXP", "LOG", "LN", "ABS")
AGGREGATES = ("SUM", "STDEV", "AVG", "NUM", "MAX", "MIN")
COLUMNS = {"A": "=2.5", "B": "=A*@ROW", "C": "=C", "D": "=", "E": "=1/(@ROW-2)"}
ROWS = 3
TEXTS = {1: "Bad formula", 2: "Bad formula", 3: "Function?", 4: "Pending", 5: "Label?", 6: " ",
         7: "Recursive!", 8: "Domain!", 9: "Huge!", 10: "Bad Number!"}


class Fail(Exception):
    def __init__(self, status):
        self.status = status


def letter(c):
    return c != "" and (("A" <= c <= "Z") or ("a" <= c <= "z"))


def ident(c):
    return letter(c) or ("0" <= c <= "9" and c != "") or c == "_"


class Evaluator:
    def __init__(self, row, column, title):
        self.row, self.column, self.title = row, column, title
        self.stack = []
        self.s, self.i = "", 0

    def ch(self, k=0):
        j = self.i + k
        return self.s[j] if j < len(self.s) else ""

    def rule(self, text):
        self.s, self.i = text, 0
        if text == "" or text == "=":
            raise Fail(6)
        if text[0] != "=":
            raise Fail(1)
        self.i = 1
        v = self.expr()
        while self.ch() == " ":
            self.i += 1
        if self.ch() != "":
            raise Fail(1)
        return v

    def need_more(self):
        if self.ch() == "":
            raise Fail(2)

    def binary(self, ops, lower, apply):
        v = lower()
        while True:
            op = None
            for o in ops:
                if self.s.startswith(o, self.i):
                    op = o
                    break
            if op is None:
                return v
            self.i += len(op)
            self.need_more()
            v = apply(op, v, lower())

    def expr(self):
        return self.binary(["|"], self.conj, lambda o, a, b: 1.0 if (a != 0 or b != 0) else 0.0)

    def conj(self):
        return self.binary(["&"], self.eq, lambda o, a, b: 1.0 if (a != 0 and b != 0) else 0.0)

    def eq(self):
        v = self.rel()
        while self.ch() in ("=", "!"):
            op = self.ch()
            if self.ch(1) != "=":
                raise Fail(1)
            self.i += 2
            self.need_more()
            r = self.rel()
            v = 1.0 if ((v == r) if op == "=" else (v != r)) else 0.0
        return v

    def rel(self):
        def apply(o, a, b):
            return 1.0 if {"<": a < b, "<=": a <= b, ">": a > b, ">=": a >= b}[o] else 0.0
        return self.binary(["<=", ">=", "<", ">"], self.add, apply)

    def add(self):
        return self.binary(["+", "-"], self.mul, lambda o, a, b: a + b if o == "+" else a - b)

    def mul(self):
        def apply(o, a, b):
            if o == "*":
                return a * b
            if b == 0:  # IEEE division, as C does it
                if a != a or a == 0:
                    return float("nan")
                neg = (a < 0) != (str(b)[0] == "-")
                return float("-inf") if neg else float("inf")
            return a / b
        return self.binary(["*", "/"], self.pow_, apply)

    def pow_(self):
        return self.binary(["^"], self.neg, lambda o, a, b: libm.pow(a, b))

    def neg(self):
        if self.ch() == "-":
            self.i += 1
            self.need_more()
            return -self.primary()
        return self.primary()

    def number(self):
        buf = ctypes.create_string_buffer(self.s[self.i:].encode())
        end = ctypes.c_void_p()
        v = libc.strtod(buf, ctypes.byref(end))
        used = end.value - ctypes.addressof(buf)
        if used == 0:
            if self.ch() in ("+", "-"):
                self.i += 1
            raise Fail(1 if self.ch() != "" else 2)
        self.i += used
        return v

    def name(self):
        c = self.ch()
        if letter(c):
            j = self.i
            while ident(self.ch()):
                self.i += 1
            return self.s[j:self.i]
        if c == '"':
            j = self.s.find('"', self.i + 1)
            if j < 0:
                self.i = len(self.s)
                raise Fail(2)
            n = self.s[self.i + 1:j]
            self.i = j + 1
            return n
        raise Fail(1)

    def expect(self, c):
        if self.ch() == "":
            raise Fail(2)
        if self.ch() != c:
            raise Fail(1)
        self.i += 1

    def open_paren(self):
        self.expect("(")
        self.need_more()

    def one_arg(self):
        self.open_paren()
        v = self.expr()
        self.expect(")")
        return v

    def primary(self):
        c = self.ch()
        if c == "@":
            self.i += 1
            self.need_more()
            return self.function()
        if c != "" and c in ".-+0123456789":
            return self.number()
        if letter(c) or c == '"':
            return self.column_value(self.name())
        if c == "(":
            self.i += 1
            self.need_more()
            v = self.expr()
            self.expect(")")
            return v
        raise Fail(1)

    def column_value(self, title):
        if title in self.stack:
            raise Fail(7)
        self.stack.append(title)
        try:
            rule = None
            for t, r in COLUMNS.items():
                if t.lower() == title.strip().lower():
                    rule = r
                    break
            if rule is None or rule == "=":
                raise Fail(5)
            saved = (self.s, self.i)
            try:
                return self.rule(rule)
            finally:
                self.s, self.i = saved
        finally:
            self.stack.pop()

    def function(self):
        raw = self.name()
        n = raw.upper()
        if n in CONSTANTS:
            return CONSTANTS[n]
        if n in MATH:
            x = self.one_arg()
            if n == "COS": return libm.cos(x * D2R)
            if n == "SIN": return libm.sin(x * D2R)
            if n == "TAN": return libm.tan(x * D2R)
            if n in ("ACOS", "ASIN"):
                if abs(x) > 1: raise Fail(8)
                return (libm.acos(x) if n == "ACOS" else libm.asin(x)) * R2D
            if n == "ATAN": return libm.atan(x) * R2D
            if n == "SQRT":
                if x < 0: raise Fail(8)
                return libm.sqrt(x)
            if n == "EXP":
                v = libm.exp(x)
                if v > DBL_MAX: raise Fail(9)
                return v
            if n in ("LOG", "LN"):
                if x <= 0: raise Fail(8)
                return libm.log10(x) if n == "LOG" else libm.log(x)
            return libm.fabs(x)
        if n in AGGREGATES:
            return self.aggregate(n)
        if n == "ROW":
            return float(self.row)
        if n == "COL":
            return float(self.column)
        if n == "REF":
            self.open_paren()
            r = libm.trunc(self.expr())
            if not (1 <= r <= ROWS):
                raise Fail(8)
            self.expect(",")
            saved = self.row
            self.row = int(r)
            try:
                v = self.expr()
            finally:
                self.row = saved
            self.expect(")")
            return v
        raise Fail(3 if self.ch() != "" else 2)

    def aggregate(self, n):
        values = []
        saved = self.row
        try:
            if self.ch() == "(":
                start, depth, quoted, close = self.i, 0, False, -1
                for j in range(start, len(self.s)):
                    c = self.s[j]
                    if c == '"':
                        quoted = not quoted
                    elif not quoted and c == "(":
                        depth += 1
                    elif not quoted and c == ")":
                        depth -= 1
                        if depth == 0:
                            close = j
                            break
                if close < 0:
                    raise Fail(2)
                for r in range(1, ROWS + 1):
                    self.row = r
                    self.i = start
                    try:
                        values.append(self.one_arg())
                    except Fail as f:
                        if f.status not in (4, 6):
                            raise
                self.i = close + 1
            else:
                for r in range(1, ROWS + 1):
                    self.row = r
                    try:
                        values.append(self.column_value(self.title))
                    except Fail as f:
                        if f.status not in (4, 6):
                            raise
        finally:
            self.row = saved
        k = len(values)
        total = 0.0
        for v in values:
            total += v
        if n == "SUM": return total
        if n == "NUM": return float(k)
        if n == "AVG":
            if k == 0: raise Fail(8)
            return total / k
        if n == "STDEV":
            if k < 2: raise Fail(8)
            m = total / k
            sq = 0.0
            for v in values:
                sq += (v - m) * (v - m)
            return libm.sqrt(sq / (k - 1))
        if k == 0: raise Fail(8)
        return max(values) if n == "MAX" else min(values)


def printed(v):
    buf = ctypes.create_string_buffer(64)
    libc.snprintf(buf, 64, b"%#.9g", ctypes.c_double(v))
    return buf.value.decode()


def evaluate(rule):
    e = Evaluator(2, 7, "T")
    try:
        v = e.rule(rule)
    except Fail as f:
        return f.status, TEXTS[f.status]
    t = printed(v)
    if "nan" in t:
        return 10, TEXTS[10]
    if "inf" in t:
        return 9, TEXTS[9]
    return 0, t


def number(rng):
    k = rng.randrange(7)
    if k == 0: return str(rng.randrange(10))
    if k == 1: return str(rng.randrange(1000))
    if k == 2: return "%.*f" % (rng.randrange(1, 5), rng.uniform(0, 100))
    if k == 3: return "." + str(rng.randrange(100))
    if k == 4: return "%de%d" % (rng.randrange(1, 10), rng.randrange(-5, 400))
    if k == 5: return "0x1%d" % rng.randrange(10)
    return str(rng.randrange(1, 5)) + "." 


def expression(rng, depth):
    if depth <= 0 or rng.random() < 0.25:
        k = rng.randrange(12)
        if k < 5: return number(rng)
        if k == 5: return rng.choice(["A", "B", "C", "D", "E", '"A"', "a", "Nope", '"e"'])
        if k == 6: return "@" + rng.choice(list(CONSTANTS) + ["ROW", "COL", "pi", "Row"])
        if k == 7: return "@" + rng.choice(["SUM", "AVG", "NUM", "MAX"])
        return number(rng)
    k = rng.randrange(10)
    if k < 4:
        op = rng.choice(["+", "-", "*", "/", "^", "<", "<=", ">", ">=", "==", "!=", "&", "|"])
        return expression(rng, depth - 1) + op + expression(rng, depth - 1)
    if k == 4: return "(" + expression(rng, depth - 1) + ")"
    if k == 5: return "-" + expression(rng, depth - 1)
    if k == 6: return "@" + rng.choice(MATH + ("cos", "Sqrt")) + "(" + expression(rng, depth - 1) + ")"
    if k == 7: return "@" + rng.choice(AGGREGATES) + "(" + expression(rng, depth - 1) + ")"
    if k == 8: return "@REF(" + rng.choice(["1", "2", "3", "0", "4", "2.7", "-1"]) + "," + expression(rng, depth - 1) + ")"
    return expression(rng, depth - 1)


def corrupt(rng, text):
    k = rng.randrange(4)
    j = rng.randrange(len(text) + 1)
    if k == 0 and text: return text[:j] + text[j + 1:]
    if k == 1: return text[:j] + rng.choice("()+-*/^=!&|<>@,\". 1a") + text[j:]
    if k == 2: return text[:j]
    return text + rng.choice([" ", "  ", ")", "(", "@", "@FOO(1)", "@FOO"])


def main():
    rng = random.Random(20261229)
    print("# rules_reference.py (Python %d.%d, glibc strtod/snprintf/libm via ctypes), seed 20261229, "
          "2000 rules: rule, status, text" % sys.version_info[:2])
    for _ in range(2000):
        rule = "=" + expression(rng, rng.randrange(1, 6))
        if rng.random() < 0.2:
            rule = corrupt(rng, rule)
        if "\t" in rule or "\n" in rule:
            continue
        status, text = evaluate(rule)
        print("%s\t%d\t%s" % (rule, status, text))


if __name__ == "__main__":
    main()
