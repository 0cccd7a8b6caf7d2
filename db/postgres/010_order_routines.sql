-- The routines of the order window (README "Orders (订单)"):
--   select func_getnextbilid()                          the next order number (sequence bill_billid_seq)
--   select func_getstringparam('Format', '')            an order setting from t_option, or the default
--   select func_getaddscore(region, history, money, base, formula)   points earned by one line
--   select func_truncscore(accumulated, granted, mode)               the rounded points of a line
-- The formula is a value, parsed here by a small recursive descent parser; it is never
-- run as SQL. The program computes the same on SQLite (TOrderRoutines).
-- t_counter numbers orders on SQLite; here the sequence does, and the table stays
-- empty (it exists so that both engines have the same tables).
-- Statements are separated by lines holding only GO.

CREATE TABLE IF NOT EXISTS t_counter (
    countername varchar(50) NOT NULL PRIMARY KEY,
    lastvalue bigint NOT NULL DEFAULT 0
)
GO
CREATE SEQUENCE IF NOT EXISTS bill_billid_seq
GO
-- The sequence goes on after the orders already there.
SELECT setval('bill_billid_seq', coalesce((SELECT max(billid) FROM bill), 0) + 1, false)
GO

CREATE OR REPLACE FUNCTION func_getnextbilid()
RETURNS bigint
LANGUAGE plpgsql
AS $body$
BEGIN
    RETURN nextval('bill_billid_seq');
END
$body$
GO

-- An order setting by name (t_option.optname, any case); the default when it is
-- missing or null.
CREATE OR REPLACE FUNCTION func_getstringparam(p_name text, p_default text)
RETURNS text
LANGUAGE plpgsql
STABLE
AS $body$
DECLARE
    found_value text;
BEGIN
    SELECT optvalue INTO found_value FROM t_option WHERE optname = p_name::citext;
    RETURN coalesce(found_value, p_default);
END
$body$
GO

-- Rounding modes: 1 the whole part (towards zero), 3 up to the next whole number
-- (away from zero), any other the nearest whole number (halves away from zero);
-- the result is the rounded accumulated points less the points already granted.
CREATE OR REPLACE FUNCTION func_truncscore(p_accumulated numeric, p_granted integer, p_mode integer)
RETURNS numeric
LANGUAGE plpgsql
IMMUTABLE
AS $body$
DECLARE
    a numeric := coalesce(p_accumulated, 0);
BEGIN
    RETURN CASE coalesce(p_mode, 2)
               WHEN 1 THEN trunc(a)
               WHEN 3 THEN sign(a) * ceil(abs(a))
               ELSE round(a)
           END - coalesce(p_granted, 0);
END
$body$
GO

-- The formula parser. Each step takes the text and the position (1-based) where it
-- starts and gives the value and the position after what it read.
CREATE OR REPLACE FUNCTION func_formula_skip(f text, pos integer)
RETURNS integer
LANGUAGE plpgsql
IMMUTABLE
AS $body$
BEGIN
    WHILE pos <= length(f) AND substr(f, pos, 1) IN (' ', E'\t', E'\r', E'\n') LOOP
        pos := pos + 1;
    END LOOP;
    RETURN pos;
END
$body$
GO

CREATE OR REPLACE FUNCTION func_formula_expect(f text, pos integer, ch text)
RETURNS integer
LANGUAGE plpgsql
IMMUTABLE
AS $body$
BEGIN
    pos := func_formula_skip(f, pos);
    IF substr(f, pos, 1) <> ch THEN
        RAISE EXCEPTION '积分公式错误：缺少“%”', ch;
    END IF;
    RETURN pos + 1;
END
$body$
GO

-- expr := term { ("+" | "-") term }
CREATE OR REPLACE FUNCTION func_formula_expr(f text, pos integer, m numeric, b numeric, h numeric,
                                             OUT val numeric, OUT npos integer)
LANGUAGE plpgsql
IMMUTABLE
AS $body$
DECLARE
    op text;
    rhs numeric;
BEGIN
    SELECT t.val, t.npos INTO val, npos FROM func_formula_term(f, pos, m, b, h) t;
    LOOP
        npos := func_formula_skip(f, npos);
        op := substr(f, npos, 1);
        EXIT WHEN op NOT IN ('+', '-');
        SELECT t.val, t.npos INTO rhs, npos FROM func_formula_term(f, npos + 1, m, b, h) t;
        IF op = '+' THEN
            val := val + rhs;
        ELSE
            val := val - rhs;
        END IF;
    END LOOP;
END
$body$
GO

-- term := factor { ("*" | "/") factor }; a division by zero gives 0
CREATE OR REPLACE FUNCTION func_formula_term(f text, pos integer, m numeric, b numeric, h numeric,
                                             OUT val numeric, OUT npos integer)
LANGUAGE plpgsql
IMMUTABLE
AS $body$
DECLARE
    op text;
    rhs numeric;
BEGIN
    SELECT t.val, t.npos INTO val, npos FROM func_formula_factor(f, pos, m, b, h) t;
    LOOP
        npos := func_formula_skip(f, npos);
        op := substr(f, npos, 1);
        EXIT WHEN op NOT IN ('*', '/');
        SELECT t.val, t.npos INTO rhs, npos FROM func_formula_factor(f, npos + 1, m, b, h) t;
        IF op = '*' THEN
            val := val * rhs;
        ELSIF rhs = 0 THEN
            val := 0;
        ELSE
            val := val / rhs;
        END IF;
    END LOOP;
END
$body$
GO

-- factor := number | name | ("+" | "-") factor | "(" expr ")" | ("min" | "max") "(" expr "," expr ")"
CREATE OR REPLACE FUNCTION func_formula_factor(f text, pos integer, m numeric, b numeric, h numeric,
                                               OUT val numeric, OUT npos integer)
LANGUAGE plpgsql
IMMUTABLE
AS $body$
DECLARE
    c text;
    word text;
    other numeric;
BEGIN
    pos := func_formula_skip(f, pos);
    c := substr(f, pos, 1);
    IF c = '' THEN
        RAISE EXCEPTION '积分公式错误：公式不完整';
    END IF;
    IF c IN ('+', '-') THEN
        SELECT t.val, t.npos INTO val, npos FROM func_formula_factor(f, pos + 1, m, b, h) t;
        IF c = '-' THEN
            val := -val;
        END IF;
        RETURN;
    END IF;
    IF c = '(' THEN
        SELECT t.val, t.npos INTO val, npos FROM func_formula_expr(f, pos + 1, m, b, h) t;
        npos := func_formula_expect(f, npos, ')');
        RETURN;
    END IF;
    IF c ~ '^[0-9]$' THEN
        word := substring(substr(f, pos) FROM '^[0-9]+(?:\.[0-9]*)?');
        IF right(word, 1) = '.' THEN
            RAISE EXCEPTION '积分公式错误：数字不完整';
        END IF;
        val := word::numeric;
        npos := pos + length(word);
        RETURN;
    END IF;
    IF c ~ '^[A-Za-z]$' THEN
        word := substring(substr(f, pos) FROM '^[A-Za-z]+');
        npos := pos + length(word);
        word := lower(word);
        IF word = 'money' THEN
            val := m;
        ELSIF word = 'base' THEN
            val := b;
        ELSIF word = 'history' THEN
            val := h;
        ELSIF word IN ('min', 'max') THEN
            npos := func_formula_expect(f, npos, '(');
            SELECT t.val, t.npos INTO val, npos FROM func_formula_expr(f, npos, m, b, h) t;
            npos := func_formula_expect(f, npos, ',');
            SELECT t.val, t.npos INTO other, npos FROM func_formula_expr(f, npos, m, b, h) t;
            npos := func_formula_expect(f, npos, ')');
            val := CASE WHEN word = 'min' THEN least(val, other) ELSE greatest(val, other) END;
        ELSE
            RAISE EXCEPTION '积分公式错误：未知的名称“%”', word;
        END IF;
        RETURN;
    END IF;
    RAISE EXCEPTION '积分公式错误：无法识别的字符“%”', c;
END
$body$
GO

-- Points earned by one order line: the formula over money, base (the line's base
-- points) and history (the customer's lifetime points before the line), rounded to
-- two decimals; an empty formula gives base. p_region is the user's region code,
-- taken for installations whose rules differ by region; the formula does not read it.
CREATE OR REPLACE FUNCTION func_getaddscore(p_region text, p_history numeric, p_money numeric, p_base numeric,
                                            p_formula text)
RETURNS numeric
LANGUAGE plpgsql
IMMUTABLE
AS $body$
DECLARE
    f text := coalesce(p_formula, '');
    r record;
    rest integer;
BEGIN
    IF func_formula_skip(f, 1) > length(f) THEN
        RETURN round(coalesce(p_base, 0), 2);
    END IF;
    SELECT t.val, t.npos INTO r
    FROM func_formula_expr(f, 1, coalesce(p_money, 0), coalesce(p_base, 0), coalesce(p_history, 0)) t;
    rest := func_formula_skip(f, r.npos);
    IF rest <= length(f) THEN
        RAISE EXCEPTION '积分公式错误：多余的字符“%”', substr(f, rest);
    END IF;
    RETURN round(r.val, 2);
END
$body$
GO
