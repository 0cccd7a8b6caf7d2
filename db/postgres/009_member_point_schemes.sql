-- The two point schemes of the member-score view, computed for one year at a time
-- (the program runs the same rules itself on SQLite, TMemberPointSchemes):
--   select computememberscore_brightmoor(<year>, <ExpdPerScore>, <MoneyPerScoreA>, <MoneyPerScoreB>, <MoneyPerScoreC>)
--   select computememberscore_stonereach(<year>, <ExpdScoreRate>/100, <IntroScoreRate>/100, <NetScoreRate>/100, <NetScoreCondition>)
-- Both empty memberscoreresult and tempnet, write the introducer chains into tempnet
-- and one row per member card and month into memberscoreresult; the result is the
-- number of result rows. The rules are written down in README.md ("积分方案").
--   select * from p_getmemberscoreparam()
-- lists the settings of the installation's point scheme (ParamName, ParamType, ParamValue).
-- Statements are separated by lines holding only GO.

-- Introducer chains: one row per member card (blanks around cards ignored, several
-- customers with one card count as one member), cm_introcard the introducer,
-- cm_introcard1..3 the introducer's introducer and so on. A chain stops before a card
-- that is already in it, so a member introduced by himself or a ring of introducers
-- never counts twice.
CREATE OR REPLACE FUNCTION p_membernetwork()
RETURNS integer
LANGUAGE plpgsql
AS $body$
DECLARE
    written integer;
BEGIN
    DELETE FROM tempnet;
    INSERT INTO tempnet (cm_cardno, cm_introcard, cm_introcard1, cm_introcard2, cm_introcard3)
    WITH cards AS MATERIALIZED (
        SELECT trim(cm_cardno) card,
               min(CASE WHEN trim(coalesce(cm_introcard, '')) <> '' AND trim(cm_introcard) <> trim(cm_cardno)
                        THEN trim(cm_introcard) END) intro
        FROM cm WHERE trim(coalesce(cm_cardno, '')) <> '' GROUP BY trim(cm_cardno))
    SELECT y.card, y.a1, y.a2, y.a3,
           CASE WHEN y.a3 IS NOT NULL AND i3.intro NOT IN (y.card, y.a1, y.a2) THEN i3.intro END
    FROM (SELECT x.card, x.a1, x.a2,
                 CASE WHEN x.a2 IS NOT NULL AND i2.intro NOT IN (x.card, x.a1) THEN i2.intro END a3
          FROM (SELECT c.card, c.intro a1, CASE WHEN i1.intro <> c.card THEN i1.intro END a2
                FROM cards c LEFT JOIN cards i1 ON i1.card = c.intro) x
          LEFT JOIN cards i2 ON i2.card = x.a2) y
    LEFT JOIN cards i3 ON i3.card = y.a3;
    GET DIAGNOSTICS written = ROW_COUNT;
    RETURN written;
END
$body$
GO

-- Prize scheme: gold points of a month are the whole multiples of the purchase amount
-- per point in the member's purchases of the month; silver points the gold points of
-- the members he introduced, bronze points those of the members they introduced; the
-- prizes are the points times the money per point of their kind.
CREATE OR REPLACE FUNCTION computememberscore_brightmoor(p_year integer, p_perscore integer, p_money_a integer,
                                                         p_money_b integer, p_money_c integer)
RETURNS integer
LANGUAGE plpgsql
AS $body$
DECLARE
    per_score bigint := greatest(coalesce(p_perscore, 0), 0);
    money_a bigint := greatest(coalesce(p_money_a, 0), 0);
    money_b bigint := greatest(coalesce(p_money_b, 0), 0);
    money_c bigint := greatest(coalesce(p_money_c, 0), 0);
    written integer;
BEGIN
    DELETE FROM memberscoreresult;
    PERFORM p_membernetwork();
    INSERT INTO memberscoreresult (cm_cardno, cm_name, fyear, fmonth, fgetmoney, fmoney4thweek, fscorea, fprizea,
                                   fscoreb, fprizeb, fcardnob, fscorec, fprizec, fcardnoc, fprize, fscore, cm_hasintroman)
    WITH names AS MATERIALIZED (
        SELECT trim(cm_cardno) card, min(cm_name) cm_name FROM cm
        WHERE trim(coalesce(cm_cardno, '')) <> '' GROUP BY trim(cm_cardno)),
    months AS MATERIALIZED (
        SELECT trim(c.cm_cardno) card, extract(month FROM g.fdate)::integer fmonth,
               round(sum(g.fgetmoney), 2) money,
               round(sum(CASE WHEN extract(day FROM g.fdate) >= 22 THEN g.fgetmoney ELSE 0 END), 2) money4
        FROM gm g JOIN cm c ON c.cm_areaname = g.fcm_areaname AND c.cm_id = g.fcm_id
        WHERE g.fdate >= make_date(p_year, 1, 1) AND g.fdate < make_date(p_year + 1, 1, 1)
          AND trim(coalesce(c.cm_cardno, '')) <> ''
        GROUP BY 1, 2),
    gold AS MATERIALIZED (
        SELECT card, fmonth, money, money4,
               CASE WHEN per_score > 0 AND money > 0 THEN round(money * 100)::bigint / (per_score * 100) ELSE 0 END pts
        FROM months),
    credit AS MATERIALIZED (
        SELECT t.cm_introcard card, g.fmonth, 1 lvl, g.card src, g.pts
        FROM gold g JOIN tempnet t ON t.cm_cardno = g.card WHERE t.cm_introcard IS NOT NULL AND g.pts > 0
        UNION ALL
        SELECT t.cm_introcard1, g.fmonth, 2, g.card, g.pts
        FROM gold g JOIN tempnet t ON t.cm_cardno = g.card WHERE t.cm_introcard1 IS NOT NULL AND g.pts > 0),
    sums AS (
        SELECT card, fmonth, sum(CASE WHEN lvl = 1 THEN pts ELSE 0 END) b, sum(CASE WHEN lvl = 2 THEN pts ELSE 0 END) c
        FROM credit GROUP BY card, fmonth),
    tops AS (
        SELECT DISTINCT ON (card, fmonth, lvl) card, fmonth, lvl, src FROM credit ORDER BY card, fmonth, lvl, pts DESC, src),
    introducers AS (
        SELECT DISTINCT cm_introcard card FROM tempnet WHERE cm_introcard IS NOT NULL),
    keys AS (
        SELECT card, fmonth FROM gold UNION SELECT card, fmonth FROM sums),
    r AS (
        SELECT k.card, n.cm_name, k.fmonth, coalesce(g.money, 0) money, coalesce(g.money4, 0) money4,
               coalesce(g.pts, 0) a, coalesce(s.b, 0) b, coalesce(s.c, 0) c, tb.src srcb, tc.src srcc,
               CASE WHEN i.card IS NULL THEN 0 ELSE 1 END hasintro
        FROM keys k JOIN names n ON n.card = k.card
        LEFT JOIN gold g ON g.card = k.card AND g.fmonth = k.fmonth
        LEFT JOIN sums s ON s.card = k.card AND s.fmonth = k.fmonth
        LEFT JOIN tops tb ON tb.card = k.card AND tb.fmonth = k.fmonth AND tb.lvl = 1
        LEFT JOIN tops tc ON tc.card = k.card AND tc.fmonth = k.fmonth AND tc.lvl = 2
        LEFT JOIN introducers i ON i.card = k.card)
    SELECT card, cm_name, p_year, fmonth, money, money4, a, a * money_a, b, b * money_b, srcb, c, c * money_c, srcc,
           a * money_a + b * money_b + c * money_c, a + b + c, hasintro
    FROM r ORDER BY card, fmonth;
    GET DIAGNOSTICS written = ROW_COUNT;
    RETURN written;
END
$body$
GO

-- Network scheme: purchase points are the purchase points ratio of the member's own
-- purchases of the month, introduction points the introduction ratio of the purchases
-- of the members he introduced, network points the network ratio of the purchases of
-- the members two to four steps below him, given only when his own purchases of the
-- month reach the network condition. Only months with a positive amount count; points
-- are rounded half up to cents.
CREATE OR REPLACE FUNCTION computememberscore_stonereach(p_year integer, p_expd_rate numeric, p_intro_rate numeric,
                                                         p_net_rate numeric, p_net_condition integer)
RETURNS integer
LANGUAGE plpgsql
AS $body$
DECLARE
    -- the ratios in ten-thousandths, so that both engines count in whole numbers
    expd bigint := greatest(round(coalesce(p_expd_rate, 0) * 10000), 0)::bigint;
    intro bigint := greatest(round(coalesce(p_intro_rate, 0) * 10000), 0)::bigint;
    net bigint := greatest(round(coalesce(p_net_rate, 0) * 10000), 0)::bigint;
    condition bigint := coalesce(p_net_condition, 0);
    written integer;
BEGIN
    DELETE FROM memberscoreresult;
    PERFORM p_membernetwork();
    INSERT INTO memberscoreresult (cm_cardno, cm_name, fyear, fmonth, fgetmoney, fscorea, fscoreb, fscorec, fscore)
    WITH names AS MATERIALIZED (
        SELECT trim(cm_cardno) card, min(cm_name) cm_name FROM cm
        WHERE trim(coalesce(cm_cardno, '')) <> '' GROUP BY trim(cm_cardno)),
    months AS MATERIALIZED (
        SELECT trim(c.cm_cardno) card, extract(month FROM g.fdate)::integer fmonth, round(sum(g.fgetmoney), 2) money
        FROM gm g JOIN cm c ON c.cm_areaname = g.fcm_areaname AND c.cm_id = g.fcm_id
        WHERE g.fdate >= make_date(p_year, 1, 1) AND g.fdate < make_date(p_year + 1, 1, 1)
          AND trim(coalesce(c.cm_cardno, '')) <> ''
        GROUP BY 1, 2),
    own AS MATERIALIZED (
        SELECT card, fmonth, money, CASE WHEN money > 0 THEN round(money * 100)::bigint ELSE 0 END cents FROM months),
    credit AS MATERIALIZED (
        SELECT t.cm_introcard card, o.fmonth, 1 lvl, o.cents
        FROM own o JOIN tempnet t ON t.cm_cardno = o.card WHERE t.cm_introcard IS NOT NULL AND o.cents > 0
        UNION ALL
        SELECT t.cm_introcard1, o.fmonth, 2, o.cents
        FROM own o JOIN tempnet t ON t.cm_cardno = o.card WHERE t.cm_introcard1 IS NOT NULL AND o.cents > 0
        UNION ALL
        SELECT t.cm_introcard2, o.fmonth, 3, o.cents
        FROM own o JOIN tempnet t ON t.cm_cardno = o.card WHERE t.cm_introcard2 IS NOT NULL AND o.cents > 0
        UNION ALL
        SELECT t.cm_introcard3, o.fmonth, 4, o.cents
        FROM own o JOIN tempnet t ON t.cm_cardno = o.card WHERE t.cm_introcard3 IS NOT NULL AND o.cents > 0),
    sums AS (
        SELECT card, fmonth, sum(CASE WHEN lvl = 1 THEN cents ELSE 0 END)::bigint c1,
               sum(CASE WHEN lvl > 1 THEN cents ELSE 0 END)::bigint cn
        FROM credit GROUP BY card, fmonth),
    keys AS (
        SELECT card, fmonth FROM own UNION SELECT card, fmonth FROM sums),
    r AS (
        SELECT k.card, n.cm_name, k.fmonth, coalesce(o.money, 0) money,
               (coalesce(o.cents, 0) * expd + 5000) / 10000 a,
               (coalesce(s.c1, 0) * intro + 5000) / 10000 b,
               CASE WHEN condition <= 0 OR coalesce(o.money, 0) >= condition
                    THEN (coalesce(s.cn, 0) * net + 5000) / 10000 ELSE 0 END c
        FROM keys k JOIN names n ON n.card = k.card
        LEFT JOIN own o ON o.card = k.card AND o.fmonth = k.fmonth
        LEFT JOIN sums s ON s.card = k.card AND s.fmonth = k.fmonth)
    SELECT card, cm_name, p_year, fmonth, money, a / 100.0, b / 100.0, c / 100.0, (a + b + c) / 100.0
    FROM r ORDER BY card, fmonth;
    GET DIAGNOSTICS written = ROW_COUNT;
    RETURN written;
END
$body$
GO

-- The settings of the installation's point scheme (t_option PointScheme: prize or
-- network) read from t_parameter.memberscoreset: MemMoneyOnce, then ExpdPerScore and
-- MoneyPerScoreA/B/C (prize) or NetScoreCondition, ExpdScoreRate, IntroScoreRate and
-- NetScoreRate (network), each of type numeric; a missing or unreadable value is -1.
-- Without a point scheme there are no rows.
CREATE OR REPLACE FUNCTION p_getmemberscoreparam()
RETURNS TABLE (paramname varchar, paramtype varchar, paramvalue varchar)
LANGUAGE plpgsql
AS $body$
DECLARE
    scheme text;
    settings text;
    names text[];
    wanted text;
    item text;
    found_value text;
BEGIN
    SELECT lower(trim(max(optvalue))) INTO scheme FROM t_option WHERE lower(optname) = 'pointscheme';
    IF scheme = 'prize' THEN
        names := ARRAY['MemMoneyOnce', 'ExpdPerScore', 'MoneyPerScoreA', 'MoneyPerScoreB', 'MoneyPerScoreC'];
    ELSIF scheme = 'network' THEN
        names := ARRAY['MemMoneyOnce', 'NetScoreCondition', 'ExpdScoreRate', 'IntroScoreRate', 'NetScoreRate'];
    ELSE
        RETURN;
    END IF;
    SELECT max(memberscoreset) INTO settings FROM t_parameter;
    FOREACH wanted IN ARRAY names LOOP
        found_value := NULL;
        -- the first item of that name decides
        FOR item IN SELECT t.part FROM regexp_split_to_table(coalesce(settings, ''), '[\r\n,]') WITH ORDINALITY t(part, n)
                    WHERE position('=' in t.part) > 0 ORDER BY t.n LOOP
            IF lower(btrim(split_part(item, '=', 1), E' \t\r\n\f\v')) = lower(wanted) THEN
                found_value := btrim(substr(item, position('=' in item) + 1), E' \t\r\n\f\v');
                EXIT;
            END IF;
        END LOOP;
        paramname := wanted;
        paramtype := 'numeric';
        paramvalue := CASE WHEN found_value ~ '^[+-]?[0-9]{1,10}$'
                                AND found_value::bigint BETWEEN -2147483648 AND 2147483647
                           THEN found_value::bigint::text ELSE '-1' END;
        RETURN NEXT;
    END LOOP;
END
$body$
GO
