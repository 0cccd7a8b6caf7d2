-- The database's member recomputation (p_computememberscore) counts the sales lines the
-- program counts (TMemberScore::RecomputeSql): every line except those of a cancelled
-- order (the bill row with billid = fbillid and fstatus -1); lines without an order
-- count. cm_sum is the money collected (fgetmoney), cm_score and cm_historyscore the
-- points of the counted lines and of the other sources. Same arguments, same result
-- (the number of customers whose values changed).
-- Statements are separated by lines holding only GO.

CREATE OR REPLACE FUNCTION p_computememberscore(area varchar, id varchar DEFAULT NULL, with_parent integer DEFAULT 1)
RETURNS integer
LANGUAGE plpgsql
AS $body$
DECLARE
    by_score boolean;
    lv text;
    lo text;
    hi text;
    customers text := '';
    lines text := '';
    upper_code text;
    last_part text;
    joins text := '';
    points text;
    positive text;
    regions text;
    statement text;
    changed integer;
BEGIN
    SELECT coalesce(max(calcbyscore), 0) <> 0 INTO by_score FROM t_parameter;
    IF by_score THEN
        lv := 'x.h'; lo := 'minscore'; hi := 'maxscore';
    ELSE
        lv := 'x.m'; lo := 'fmin'; hi := 'fmax';
    END IF;

    -- One customer, a region's subtree (a range on the code) or everyone.
    IF coalesce(id, '') <> '' THEN
        customers := format(' and c.cm_areaname=%L and c.cm_id=%L', coalesce(area, ''), id);
        lines := format(' where fcm_areaname=%L and fcm_id=%L', coalesce(area, ''), id);
    ELSIF coalesce(area, '') <> '' AND area <> '0.001' THEN
        last_part := right(area, 3);
        IF length(area) >= 3 AND last_part ~ '^[0-9]{3}$' AND last_part <> '999' THEN
            upper_code := left(area, length(area) - 3) || lpad((last_part::integer + 1)::text, 3, '0');
        ELSE
            upper_code := area || '/';
        END IF;
        customers := format(' and c.cm_areaname>=%L and c.cm_areaname<%L', area, upper_code);
        lines := format(' where fcm_areaname>=%L and fcm_areaname<%L', area, upper_code);
    END IF;

    -- The lines of a cancelled order do not count (one look-up of the unique bill number
    -- per line).
    joins := format(' left join (select fcm_areaname, fcm_id, sum(fgetmoney) m, sum(fscore) s, '
                    'sum(CASE WHEN fscore>0 THEN fscore ELSE 0 END) h from gm%s%s '
                    'not exists (select 1 from bill b where b.billid=gm.fbillid and b.fstatus=-1) '
                    'group by fcm_areaname, fcm_id) g '
                    'on g.fcm_areaname=c.cm_areaname and g.fcm_id=c.cm_id', lines,
                    CASE WHEN lines = '' THEN ' where' ELSE ' and' END);
    points := 'coalesce(g.s,0)';
    positive := 'coalesce(g.h,0)';
    IF EXISTS (SELECT 1 FROM information_schema.columns
               WHERE table_schema = current_schema() AND table_name = 'scoreinfo' AND column_name = 'siscorce') THEN
        joins := joins || format(' left join (select fcm_areaname, fcm_id, sum(siscorce) s, '
                                 'sum(CASE WHEN siscorce>0 THEN siscorce ELSE 0 END) h from scoreinfo%s '
                                 'group by fcm_areaname, fcm_id) si on si.fcm_areaname=c.cm_areaname and si.fcm_id=c.cm_id', lines);
        points := points || ' + coalesce(si.s,0)';
        positive := positive || ' + coalesce(si.h,0)';
    END IF;
    IF EXISTS (SELECT 1 FROM information_schema.columns
               WHERE table_schema = current_schema() AND table_name = 'awareinfo' AND column_name = 'aiscore') THEN
        joins := joins || format(' left join (select fcm_areaname, fcm_id, sum(aiscore) s, '
                                 'sum(CASE WHEN aiscore>0 THEN aiscore ELSE 0 END) h from awareinfo%s '
                                 'group by fcm_areaname, fcm_id) ai on ai.fcm_areaname=c.cm_areaname and ai.fcm_id=c.cm_id', lines);
        points := points || ' + coalesce(ai.s,0)';
        positive := positive || ' + coalesce(ai.h,0)';
    END IF;
    IF EXISTS (SELECT 1 FROM information_schema.columns
               WHERE table_schema = current_schema() AND table_name = 'follow' AND column_name = 'fscore') THEN
        joins := joins || format(' left join (select fcm_areaname, fcm_id, sum(fscore) s, '
                                 'sum(CASE WHEN fscore>0 THEN fscore ELSE 0 END) h from follow%s '
                                 'group by fcm_areaname, fcm_id) fo on fo.fcm_areaname=c.cm_areaname and fo.fcm_id=c.cm_id', lines);
        points := points || ' + coalesce(fo.s,0)';
        positive := positive || ' + coalesce(fo.h,0)';
    END IF;

    IF coalesce(with_parent, 1) <> 0 THEN
        regions := 'select r.dept_code code, substr(replace(replace(coalesce(p.dept_name || ''-'', '''') || r.dept_name, '' '', ''''), '
                   '''' || chr(12288) || ''', ''''), 1, 100) atext from dept_info r left join dept_info p '
                   'on length(r.dept_code)>5 and p.dept_code=substr(r.dept_code, 1, length(r.dept_code)-4)';
    ELSE
        regions := 'select r.dept_code code, substr(replace(replace(r.dept_name, '' '', ''''), '
                   '''' || chr(12288) || ''', ''''), 1, 100) atext from dept_info r';
    END IF;
    joins := joins || ' left join (' || regions || ') a on a.code=c.cm_areaname';

    -- The level ranges cut the number line into bands between consecutive bounds;
    -- inside a band every value has the level of the band's lower bound. The bands are
    -- found once, so that each customer's level is a look-up among a few disjoint rows.
    statement := 'WITH bands AS MATERIALIZED (select b.lo, b.hi, (select fname from member where '
        || lo || '<=b.lo and ' || hi || '>b.lo order by ' || lo || ' desc, id LIMIT 1) lv '
        || 'from (select u.bound lo, lead(u.bound) over (order by u.bound) hi from (select ' || lo
        || ' bound from member union select ' || hi || ' from member) u where u.bound is not null) b), '
        || 't AS MATERIALIZED (select x.ka, x.ki, x.m, x.s, x.h, x.atext, (select lv from bands where lo<='
        || lv || ' and hi>' || lv || ' LIMIT 1) lv from '
        || '(select c.cm_areaname ka, c.cm_id ki, round(coalesce(g.m,0), 2) m, round(' || points || ', 2) s, round(' || positive || ', 2) h, a.atext '
        || 'from cm c' || joins || ' where 1>0' || customers || ') x) '
        || 'UPDATE cm SET cm_sum=t.m, cm_score=t.s, cm_historyscore=t.h, cm_member=t.lv, cm_area=coalesce(t.atext,cm.cm_area) FROM t '
        || 'WHERE cm.cm_areaname=t.ka and cm.cm_id=t.ki and (cm.cm_sum, cm.cm_score, cm.cm_historyscore, cm.cm_member, cm.cm_area) '
        || 'IS DISTINCT FROM (t.m, t.s, t.h, t.lv, coalesce(t.atext,cm.cm_area))';
    EXECUTE statement;
    GET DIAGNOSTICS changed = ROW_COUNT;
    RETURN changed;
END
$body$
GO
