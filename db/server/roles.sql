-- Server mode with one PostgreSQL role per Norvale user (PostgreSQL only, applied by
-- `norvale-cli server-roles setup` as the owner of the database; running it again
-- replaces the functions and policies and keeps the roles).
--
-- Roles:  nv_<login>       a user: LOGIN, nothing else, member of its group's role
--         nvg_<code>       a rights group (titlegroup_info): the grants of its table rights
--         nvg_users        every group role: what every user may read
--         nvg_admins       groups with SYS or SYS.OTHER.ADM, and the user manager
-- Region scope: a restrictive row policy for nvg_users on cm and every table keyed by
-- customer; other roles (the owner, a shared program role) see the rows as before.

-- Roles belong to the whole server, so one database of the server uses them: the
-- comment on nvg_users names it. A database that was dropped leaves them free.
DO $$
DECLARE
    marked text;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'nvg_users') THEN
        CREATE ROLE nvg_users NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'nvg_admins') THEN
        CREATE ROLE nvg_admins NOLOGIN;
    END IF;
    SELECT shobj_description(oid, 'pg_authid') INTO marked FROM pg_roles WHERE rolname = 'nvg_users';
    IF marked IS NOT NULL AND marked <> current_database()
       AND EXISTS (SELECT 1 FROM pg_database WHERE datname = marked) THEN
        RAISE EXCEPTION '本服务器的星岚用户角色已属于数据库 %（角色对整个服务器有效，一个服务器只能有一个这样的数据库）', marked;
    END IF;
    EXECUTE format('COMMENT ON ROLE nvg_users IS %L', current_database());
END
$$
GO

-- A user's role name; NULL for a login name no role can carry.
CREATE OR REPLACE FUNCTION nv_role_of(login text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE WHEN login IS NULL OR login = '' OR octet_length(login) > 60
                     OR login ~ '[[:cntrl:]"\\]' THEN NULL
                ELSE 'nv_' || login END
$$
GO

-- The login name of the connected user's role, NULL for any other role. session_user,
-- not current_user: SET ROLE to a group role does not leave the user's scope.
CREATE OR REPLACE FUNCTION nv_session_login() RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE
AS $$
    SELECT CASE WHEN session_user::text LIKE 'nv\_%' THEN substr(session_user::text, 4) END
$$
GO

-- nv_scope's result may change between versions: the policies that use it are made again below.
DROP FUNCTION IF EXISTS nv_scope() CASCADE
GO
-- Ranges of customer codes, compared by character code as the program compares them.
DO $$
BEGIN
    IF to_regtype('public.nv_coderange') IS NULL THEN
        CREATE TYPE nv_coderange AS RANGE (subtype = text, collation = "C");
    END IF;
END
$$
GO

-- The connected user's scope, built from his own row as the program builds its filter:
-- the home region alone, or with the regions below it (SYS.OTHER.DOWN or SYS), or all
-- of them from 0.001; then the customer-number ranges pid1–pid4 (compared by character
-- code, an empty start code being no bound). ok is false and pattern NULL when there is
-- no row or the ranges cannot hold any number: nothing is visible then. sees_all: every
-- region and no code range.
CREATE OR REPLACE FUNCTION nv_scope(
    OUT ok boolean, OUT sees_all boolean, OUT pattern text, OUT ids1 nv_coderange, OUT ids2 nv_coderange,
    OUT is_admin boolean)
LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL SAFE
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    login text := nv_session_login();
    e record;
    l text;
    h text;
    lo text;
    hi text;
    base nv_coderange;
BEGIN
    ok := false;
    sees_all := false;
    is_admin := false;
    IF login IS NULL THEN
        RETURN;
    END IF;
    SELECT coalesce(x.emp_deptcode, '') AS region, coalesce(x.pid1, '') AS p1, coalesce(x.pid2, '') AS p2,
           coalesce(x.pid3, '') AS p3, coalesce(x.pid4, '') AS p4,
           bool_or(r.rights_code = 'SYS.OTHER.DOWN') IS TRUE AS has_down,
           (bool_or(r.rights_code = 'SYS') IS TRUE OR lower(login) = 'manager') AS has_sys,
           bool_or(r.rights_code = 'SYS.OTHER.ADM') IS TRUE AS has_adm
      INTO e
      FROM emp_info x LEFT JOIN titlegroup_rights r
        ON r.titlegroup_code = x.emp_titlegroupcode AND r.rights_code IN ('SYS.OTHER.DOWN', 'SYS', 'SYS.OTHER.ADM')
     WHERE x.emp_code = login
     GROUP BY x.id;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    is_admin := e.has_sys OR e.has_adm;
    -- The region: the home region alone (a LIKE pattern matching only itself), the
    -- regions below it as well, or all of them from 0.001.
    IF (NOT e.has_down AND NOT e.has_sys) OR e.region = '' THEN
        pattern := regexp_replace(e.region, '([\\%_])', '\\\1', 'g');
    ELSIF e.region <> '0.001' THEN
        pattern := e.region || '%';
    ELSE
        pattern := '%';
    END IF;
    -- The customer codes, by character code: from the lowest start code to the highest
    -- end code ("9999" when none), each bound applied only past 001 / below 999; two
    -- ranges pid1–pid2 and pid3–pid4 when they do not overlap.
    l := CASE WHEN e.p1 <> '' AND (e.p3 = '' OR e.p3 COLLATE "C" > e.p1) THEN e.p1 ELSE e.p3 END;
    h := CASE WHEN e.p2 COLLATE "C" > e.p4 THEN e.p2 ELSE e.p4 END;
    IF h = '' THEN
        h := '9999';
    END IF;
    IF l COLLATE "C" > h THEN
        pattern := NULL;
        RETURN;
    END IF;
    lo := CASE WHEN l COLLATE "C" > '001' THEN l END;
    hi := CASE WHEN '999' COLLATE "C" > h THEN h END;
    base := nv_coderange(lo, hi, '[)');
    IF (e.p3 COLLATE "C" > e.p2 AND e.p2 <> '') OR (e.p1 COLLATE "C" > e.p4 AND e.p4 <> '') THEN
        ids1 := base * CASE WHEN e.p1 COLLATE "C" <= e.p2 THEN nv_coderange(e.p1, e.p2, '[)') ELSE 'empty' END;
        ids2 := base * CASE WHEN e.p3 COLLATE "C" <= e.p4 THEN nv_coderange(e.p3, e.p4, '[)') ELSE 'empty' END;
    ELSE
        ids1 := base;
        ids2 := 'empty';
    END IF;
    ok := true;
    sees_all := pattern = '%' AND lo IS NULL AND hi IS NULL AND ids2 = 'empty'::nv_coderange;
END
$$
GO
REVOKE ALL ON FUNCTION nv_scope() FROM PUBLIC
GO
GRANT EXECUTE ON FUNCTION nv_scope() TO nvg_users
GO

-- Whether the connected user is an administrator (his row gives SYS or SYS.OTHER.ADM).
CREATE OR REPLACE FUNCTION nv_session_is_admin() RETURNS boolean
LANGUAGE sql STABLE
AS $$ SELECT (nv_scope()).is_admin $$
GO

-- The bounds of a user's own role as an administrator of other users, as the program
-- keeps them: only manager acts on manager; others act only on users of their region
-- and the regions below it, and on none whose group holds a right their own group lacks.
-- Connections that are no user's role (the owner, a shared program role) are not bound.
CREATE OR REPLACE FUNCTION nv_may_manage(login text, region text, grp integer) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    me text := nv_session_login();
    mine record;
BEGIN
    IF me IS NULL OR lower(me) = 'manager' THEN
        RETURN true;
    END IF;
    IF lower(btrim(coalesce(login, ''))) = 'manager' THEN
        RETURN false;
    END IF;
    SELECT coalesce(x.emp_deptcode, '') AS region, x.emp_titlegroupcode AS grp INTO mine
      FROM emp_info x WHERE x.emp_code = me LIMIT 1;
    IF NOT FOUND OR mine.region = '' OR region IS NULL THEN
        RETURN false;
    END IF;
    IF region <> mine.region AND left(region, length(mine.region) + 1) <> mine.region || '.' THEN
        RETURN false;
    END IF;
    RETURN NOT EXISTS (SELECT 1 FROM titlegroup_rights r
                        WHERE r.titlegroup_code = grp
                          AND NOT EXISTS (SELECT 1 FROM titlegroup_rights o
                                           WHERE o.titlegroup_code = mine.grp AND o.rights_code = r.rights_code));
END
$$
GO

-- The same for a role function acting on the user `login` as his row now stands: an
-- error when the connected user may not.
CREATE OR REPLACE FUNCTION nv_check_manage(login text) RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    me text := nv_session_login();
    t record;
BEGIN
    IF me IS NULL OR lower(me) = 'manager' THEN
        RETURN;
    END IF;
    IF lower(btrim(coalesce(login, ''))) = 'manager' THEN
        RAISE EXCEPTION '只有系统管理员 manager 本人才能更改 manager 的角色' USING ERRCODE = 'insufficient_privilege';
    END IF;
    SELECT coalesce(x.emp_deptcode, '') AS region, x.emp_titlegroupcode AS grp INTO t
      FROM emp_info x WHERE x.emp_code = login LIMIT 1;
    IF NOT FOUND THEN
        RAISE EXCEPTION '没有登录名为 % 的用户：这个角色只有系统管理员 manager 能更改', login
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF NOT nv_may_manage(login, t.region, t.grp) THEN
        RAISE EXCEPTION '用户 % 不在您的管理范围内：只能管理本地区及下级地区、权限不超过您自己的用户', login
            USING ERRCODE = 'insufficient_privilege';
    END IF;
END
$$
GO
REVOKE ALL ON FUNCTION nv_check_manage(text) FROM PUBLIC
GO

-- The scope as a row condition on a table's region and customer-code columns. Each
-- (SELECT …) runs once per statement, so the condition stays a cheap comparison. The
-- leading "sees_all OR" (all regions, no code range) also keeps the planner's guess of
-- the share of rows passing near one half: a plain chain of comparisons with unknown
-- values is guessed at about 1 %, which turns the list's ordered index scan into a
-- full read and sort of the region.
CREATE OR REPLACE FUNCTION nv_scope_condition(area_column text, id_column text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$
    SELECT format(
        '%1$I <> '''' AND ((SELECT (nv_scope()).sees_all) OR %1$I LIKE (SELECT (nv_scope()).pattern)'
        ' AND (%2$I::text <@ (SELECT (nv_scope()).ids1) OR %2$I::text <@ (SELECT (nv_scope()).ids2)))',
        area_column, id_column)
$$
GO

-- The tables that carry the region scope: cm and every table with fcm_areaname/fcm_id.
CREATE OR REPLACE FUNCTION nv_scoped_tables(OUT table_name text, OUT area_column text, OUT id_column text)
RETURNS SETOF record
LANGUAGE sql STABLE
AS $$
    SELECT 'cm', 'cm_areaname', 'cm_id'
    UNION ALL
    SELECT c.relname::text, 'fcm_areaname', 'fcm_id'
      FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname = 'public' AND c.relkind = 'r'
       AND EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attname = 'fcm_areaname' AND NOT a.attisdropped)
       AND EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attname = 'fcm_id' AND NOT a.attisdropped)
$$
GO

-- The protected tables: only administrators change them; syslog is insert-only.
CREATE OR REPLACE FUNCTION nv_protected_table(t text) RETURNS boolean
LANGUAGE sql IMMUTABLE
AS $$ SELECT t IN ('emp_info', 'titlegroup_info', 'titlegroup_rights', 'rights_info', 'syslog', 'schema_version',
                   'nv_pending_password') $$
GO

-- The staff as every user may see them in pick-lists: names and codes of all rows, no
-- password and no code ranges. A view runs with its owner's rights, so it sees past the
-- own-row policy of emp_info.
CREATE OR REPLACE VIEW nv_staff AS
    SELECT id, emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_dimission_date, leadcus_code
      FROM emp_info
GO

-- Row policies and the grants every user shares. Run again after tables were added.
CREATE OR REPLACE FUNCTION nv_apply_policies() RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    t record;
    scoped text[];
BEGIN
    SELECT array_agg(table_name) INTO scoped FROM nv_scoped_tables();
    FOR t IN SELECT * FROM nv_scoped_tables() LOOP
        EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', t.table_name);
        EXECUTE format('DROP POLICY IF EXISTS nv_open ON %I', t.table_name);
        EXECUTE format('DROP POLICY IF EXISTS nv_scope ON %I', t.table_name);
        EXECUTE format('CREATE POLICY nv_open ON %I USING (true) WITH CHECK (true)', t.table_name);
        EXECUTE format('CREATE POLICY nv_scope ON %I AS RESTRICTIVE TO nvg_users USING (%s) WITH CHECK (%s)',
                       t.table_name, nv_scope_condition(t.area_column, t.id_column),
                       nv_scope_condition(t.area_column, t.id_column));
    END LOOP;

    ALTER TABLE emp_info ENABLE ROW LEVEL SECURITY;
    DROP POLICY IF EXISTS nv_open ON emp_info;
    DROP POLICY IF EXISTS nv_own_row ON emp_info;
    CREATE POLICY nv_open ON emp_info USING (true) WITH CHECK (true);
    CREATE POLICY nv_own_row ON emp_info AS RESTRICTIVE TO nvg_users
        USING (emp_code = (SELECT nv_session_login()) OR (SELECT nv_session_is_admin()));
    -- An administrator writes only the users within his bounds (nv_may_manage).
    DROP POLICY IF EXISTS nv_bounds_insert ON emp_info;
    DROP POLICY IF EXISTS nv_bounds_update ON emp_info;
    DROP POLICY IF EXISTS nv_bounds_delete ON emp_info;
    CREATE POLICY nv_bounds_insert ON emp_info AS RESTRICTIVE FOR INSERT TO nvg_users
        WITH CHECK (nv_may_manage(emp_code, emp_deptcode, emp_titlegroupcode));
    CREATE POLICY nv_bounds_update ON emp_info AS RESTRICTIVE FOR UPDATE TO nvg_users
        USING (nv_may_manage(emp_code, emp_deptcode, emp_titlegroupcode))
        WITH CHECK (nv_may_manage(emp_code, emp_deptcode, emp_titlegroupcode));
    CREATE POLICY nv_bounds_delete ON emp_info AS RESTRICTIVE FOR DELETE TO nvg_users
        USING (nv_may_manage(emp_code, emp_deptcode, emp_titlegroupcode));

    REVOKE CREATE ON SCHEMA public FROM PUBLIC;
    GRANT USAGE ON SCHEMA public TO nvg_users;
    -- What every user reads: the tables that are neither scoped (their rights are the
    -- group's grants) nor protected; the rights tables to read his own rights.
    FOR t IN SELECT c.relname::text AS table_name
               FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
              WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v')
                AND c.relname::text <> ALL (scoped) AND NOT nv_protected_table(c.relname::text) LOOP
        EXECUTE format('GRANT SELECT ON %I TO nvg_users', t.table_name);
    END LOOP;
    GRANT SELECT ON titlegroup_info, titlegroup_rights, rights_info, schema_version TO nvg_users;
    REVOKE ALL ON emp_info FROM nvg_users;
    GRANT SELECT (id, emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_dimission_date, leadcus_code,
                  pid1, pid2, pid3, pid4, emp_sex, emp_tel, emp_storecode, emp_memo) ON emp_info TO nvg_users;
    REVOKE ALL ON syslog FROM nvg_users;
    GRANT INSERT ON syslog TO nvg_users;
    -- What the program writes on every user's behalf, within his scope: the history of a
    -- changed customer, and the totals and level the recount of his purchases puts on the
    -- customer. The next order number goes with the order right (nv_sync_group).
    IF to_regclass('modinfo') IS NOT NULL THEN
        GRANT INSERT ON modinfo TO nvg_users;
    END IF;
    GRANT UPDATE (cm_sum, cm_score, cm_historyscore, cm_member, cm_area, cm_memberdate) ON cm TO nvg_users;
    IF to_regclass('bill_billid_seq') IS NOT NULL THEN
        REVOKE ALL ON SEQUENCE bill_billid_seq FROM nvg_users;
    END IF;

    -- Administrators: everything on every table, through their group role.
    FOR t IN SELECT c.relname::text AS table_name
               FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
              WHERE n.nspname = 'public' AND c.relkind = 'r' AND c.relname <> 'nv_pending_password' LOOP
        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON %I TO nvg_admins', t.table_name);
    END LOOP;
    GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO nvg_admins;
END
$$
GO
REVOKE ALL ON FUNCTION nv_apply_policies() FROM PUBLIC
GO

-- A role this file manages: a prefixed user role, or a group role, with no attribute
-- beyond LOGIN.
CREATE OR REPLACE FUNCTION nv_managed_role(role_name text) RETURNS boolean
LANGUAGE sql STABLE
AS $$
    SELECT EXISTS (SELECT 1 FROM pg_roles r
                    WHERE r.rolname = role_name AND (role_name LIKE 'nv\_%' OR role_name LIKE 'nvg\_%')
                      AND NOT r.rolsuper AND NOT r.rolcreaterole AND NOT r.rolcreatedb
                      AND NOT r.rolreplication AND NOT r.rolbypassrls)
$$
GO

-- The role of a login name that this file manages; an error for any other.
CREATE OR REPLACE FUNCTION nv_user_role(login text) RETURNS text
LANGUAGE plpgsql STABLE
AS $$
BEGIN
    IF nv_role_of(login) IS NULL OR NOT nv_managed_role(nv_role_of(login)) THEN
        RAISE EXCEPTION '没有登录名 % 的用户角色', login;
    END IF;
    RETURN nv_role_of(login);
END
$$
GO

-- Tables written only with one right, beyond the grants of the purchase rights: goods
-- in, goods out and stock-taking (each a new record and the product's current stock
-- brought up to date, a missing stock row created) with the stock right; the prices per
-- region (saved, or all forgotten) with the product right; orders with the order right
-- (an order saved or its state changed, its lines written, the lines of a replaced
-- pending order deleted, returns added; the sale moves the stock and creates a missing
-- stock row). Orders and their lines stay within the user's scope (nv_scope).
CREATE OR REPLACE FUNCTION nv_right_tables(OUT table_name text, OUT privs text, OUT right_code text)
RETURNS SETOF record
LANGUAGE sql STABLE
AS $$
    SELECT x.table_name, x.privs, x.right_code
      FROM (VALUES ('stock', 'INSERT, UPDATE', 'SYS.OTHER.STOCK'),
                   ('storein', 'INSERT', 'SYS.OTHER.STOCK'),
                   ('storeout', 'INSERT', 'SYS.OTHER.STOCK'),
                   ('storecheck', 'INSERT', 'SYS.OTHER.STOCK'),
                   ('dept_itemset', 'INSERT, UPDATE, DELETE', 'SYS.MOD.ITEMSET'),
                   ('bill', 'INSERT, UPDATE', 'SYS.OTHER.BILL'),
                   ('gm', 'INSERT, UPDATE, DELETE', 'SYS.OTHER.BILL'),
                   ('stock', 'INSERT, UPDATE', 'SYS.OTHER.BILL')) AS x(table_name, privs, right_code)
     WHERE to_regclass('public.' || x.table_name) IS NOT NULL
$$
GO

-- A rights group's role and its grants: SYS.QUE.X → SELECT, SYS.ADD.X → INSERT,
-- SYS.MOD.X → UPDATE, SYS.DEL.X → DELETE on the scoped table whose word is X (the part
-- after the first "_", upper case), as the program reads its rights.
CREATE OR REPLACE FUNCTION nv_sync_group(code integer) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    role_name text := 'nvg_' || code;
    t record;
    privs text[];
    is_admin boolean;
BEGIN
    IF code IS NULL THEN
        RAISE EXCEPTION '没有权限组编号';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM titlegroup_info WHERE titlegroup_code = code) THEN
        IF nv_managed_role(role_name) THEN
            FOR t IN SELECT s.table_name FROM nv_scoped_tables() s
                     UNION ALL SELECT r.table_name FROM nv_right_tables() r LOOP
                EXECUTE format('REVOKE ALL ON %I FROM %I', t.table_name, role_name);
            END LOOP;
            IF to_regclass('bill_billid_seq') IS NOT NULL THEN
                EXECUTE format('REVOKE ALL ON SEQUENCE bill_billid_seq FROM %I', role_name);
            END IF;
            EXECUTE format('DROP ROLE %I', role_name);
        END IF;
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = role_name) THEN
        EXECUTE format('CREATE ROLE %I NOLOGIN', role_name);
    ELSIF NOT nv_managed_role(role_name) THEN
        RAISE EXCEPTION '角色 % 不是星岚的权限组角色', role_name;
    END IF;
    IF NOT pg_has_role(role_name, 'nvg_users', 'MEMBER') THEN
        EXECUTE format('GRANT nvg_users TO %I', role_name);
    END IF;
    -- Orders (bill) go with the purchase rights.
    FOR t IN SELECT s.table_name,
                    CASE WHEN s.table_name = 'bill' THEN 'GM' ELSE
                    upper(CASE WHEN position('_' IN s.table_name) > 0
                               THEN substr(s.table_name, position('_' IN s.table_name) + 1)
                               ELSE s.table_name END) END AS word
               FROM nv_scoped_tables() s LOOP
        EXECUTE format('REVOKE ALL ON %I FROM %I', t.table_name, role_name);
        SELECT array_agg(p ORDER BY p) INTO privs FROM (
            SELECT CASE split_part(r.rights_code, '.', 2)
                       WHEN 'QUE' THEN 'SELECT' WHEN 'ADD' THEN 'INSERT'
                       WHEN 'MOD' THEN 'UPDATE' WHEN 'DEL' THEN 'DELETE' END AS p
              FROM titlegroup_rights r
             WHERE r.titlegroup_code = code
               AND r.rights_code IN ('SYS.QUE.' || t.word, 'SYS.ADD.' || t.word,
                                     'SYS.MOD.' || t.word, 'SYS.DEL.' || t.word)) x;
        IF privs IS NOT NULL THEN
            -- Changing or deleting rows finds them first.
            IF NOT 'SELECT' = ANY (privs) AND ('UPDATE' = ANY (privs) OR 'DELETE' = ANY (privs)) THEN
                privs := privs || 'SELECT';
            END IF;
            EXECUTE format('GRANT %s ON %I TO %I', array_to_string(privs, ', '), t.table_name, role_name);
        END IF;
    END LOOP;
    -- The tables whose writes follow one right of the group (nv_right_tables). A table
    -- may follow several rights, and a scoped one has its purchase grants from above:
    -- the others are cleared once, then each right held adds its grants.
    FOR t IN SELECT DISTINCT r.table_name FROM nv_right_tables() r
              WHERE r.table_name NOT IN (SELECT s.table_name FROM nv_scoped_tables() s) LOOP
        EXECUTE format('REVOKE ALL ON %I FROM %I', t.table_name, role_name);
    END LOOP;
    FOR t IN SELECT r.* FROM nv_right_tables() r
              WHERE EXISTS (SELECT 1 FROM titlegroup_rights g
                             WHERE g.titlegroup_code = code AND g.rights_code = r.right_code) LOOP
        -- Changing or deleting rows finds them first.
        EXECUTE format('GRANT %s ON %I TO %I',
                       t.privs || CASE WHEN t.privs LIKE '%UPDATE%' OR t.privs LIKE '%DELETE%' THEN ', SELECT' ELSE '' END,
                       t.table_name, role_name);
    END LOOP;
    -- The next order number, with the order right.
    IF to_regclass('bill_billid_seq') IS NOT NULL THEN
        EXECUTE format('REVOKE ALL ON SEQUENCE bill_billid_seq FROM %I', role_name);
        IF EXISTS (SELECT 1 FROM titlegroup_rights r
                    WHERE r.titlegroup_code = code AND r.rights_code = 'SYS.OTHER.BILL') THEN
            EXECUTE format('GRANT USAGE ON SEQUENCE bill_billid_seq TO %I', role_name);
        END IF;
    END IF;
    is_admin := EXISTS (SELECT 1 FROM titlegroup_rights r
                        WHERE r.titlegroup_code = code AND r.rights_code IN ('SYS', 'SYS.OTHER.ADM'));
    IF is_admin AND NOT pg_has_role(role_name, 'nvg_admins', 'MEMBER') THEN
        EXECUTE format('GRANT nvg_admins TO %I', role_name);
    ELSIF NOT is_admin AND pg_has_role(role_name, 'nvg_admins', 'MEMBER') THEN
        EXECUTE format('REVOKE nvg_admins FROM %I', role_name);
    END IF;
END
$$
GO

-- Takes every role membership of `role_name` away.
CREATE OR REPLACE FUNCTION nv_revoke_memberships(role_name text) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    g record;
BEGIN
    FOR g IN SELECT b.rolname FROM pg_auth_members m
               JOIN pg_roles u ON u.oid = m.member JOIN pg_roles b ON b.oid = m.roleid
              WHERE u.rolname = role_name LOOP
        EXECUTE format('REVOKE %I FROM %I', g.rolname, role_name);
    END LOOP;
END
$$
GO
REVOKE ALL ON FUNCTION nv_revoke_memberships(text) FROM PUBLIC
GO

-- A user's role follows his row: member of his group's role only, LOGIN unless he has
-- left. The user manager is an administrator by name.
CREATE OR REPLACE FUNCTION nv_sync_user(login text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    role_name text := nv_user_role(login);
    e record;
    has_row boolean;
BEGIN
    PERFORM nv_check_manage(login);
    SELECT emp_titlegroupcode AS grp, coalesce(emp_dimission_date, '') AS gone INTO e
      FROM emp_info WHERE emp_code = login;
    has_row := FOUND;
    PERFORM nv_revoke_memberships(role_name);
    EXECUTE format('GRANT nvg_users TO %I', role_name);
    -- A group written without the rights window (an import, the demo data) gets its
    -- role with its first user.
    IF has_row AND e.grp IS NOT NULL AND NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'nvg_' || e.grp)
       AND EXISTS (SELECT 1 FROM titlegroup_info WHERE titlegroup_code = e.grp) THEN
        PERFORM nv_sync_group(e.grp);
    END IF;
    IF has_row AND e.grp IS NOT NULL AND EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'nvg_' || e.grp) THEN
        EXECUTE format('GRANT %I TO %I', 'nvg_' || e.grp, role_name);
    END IF;
    IF lower(login) = 'manager' THEN
        EXECUTE format('GRANT nvg_admins TO %I', role_name);
    END IF;
    EXECUTE format('ALTER ROLE %I %s', role_name,
                   CASE WHEN NOT has_row OR e.gone <> '' THEN 'NOLOGIN' ELSE 'LOGIN' END);
END
$$
GO

CREATE OR REPLACE FUNCTION nv_check_verifier(verifier text) RETURNS void
LANGUAGE plpgsql IMMUTABLE
AS $$
BEGIN
    IF verifier IS NULL OR verifier !~ '^SCRAM-SHA-256\$[0-9]+:[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$' THEN
        RAISE EXCEPTION '密码只能以 SCRAM-SHA-256 校验值给出';
    END IF;
END
$$
GO

-- The user roles made without a password (by the set-up, or for a user added without
-- one): the first login of such a user on a workstation that still connects with the
-- shared role sets it from the password he typed (nv_role_first_password). Nobody but
-- the owner reads or writes it.
CREATE TABLE IF NOT EXISTS nv_pending_password (role_name text PRIMARY KEY)
GO
REVOKE ALL ON nv_pending_password FROM PUBLIC
GO

-- Creates a user's role: LOGIN and nothing else; its password from a SCRAM verifier
-- (NULL: none yet, it is set at the user's next login).
CREATE OR REPLACE FUNCTION nv_role_create(login text, verifier text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    role_name text := nv_role_of(login);
BEGIN
    IF role_name IS NULL THEN
        RAISE EXCEPTION '登录名 % 不能用作角色名', login;
    END IF;
    PERFORM nv_check_manage(login);
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = role_name) THEN
        RAISE EXCEPTION '角色 % 已经存在', role_name;
    END IF;
    IF verifier IS NOT NULL THEN
        PERFORM nv_check_verifier(verifier);
    END IF;
    EXECUTE format('CREATE ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS INHERIT',
                   role_name);
    IF verifier IS NOT NULL THEN
        EXECUTE format('ALTER ROLE %I PASSWORD %L', role_name, verifier);
    ELSE
        INSERT INTO nv_pending_password VALUES (role_name) ON CONFLICT DO NOTHING;
    END IF;
    PERFORM nv_sync_user(login);
    RETURN role_name;
END
$$
GO

CREATE OR REPLACE FUNCTION nv_role_password(login text, verifier text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM nv_check_manage(login);
    PERFORM nv_check_verifier(verifier);
    EXECUTE format('ALTER ROLE %I PASSWORD %L', nv_user_role(login), verifier);
    DELETE FROM nv_pending_password WHERE role_name = nv_role_of(login);
END
$$
GO

-- The password of a role made without one, from the first login with the password the
-- program still checks itself; false (nothing changed) when the role has one already,
-- so that a password the user changed on his own role is never set back.
CREATE OR REPLACE FUNCTION nv_role_first_password(login text, verifier text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM nv_check_manage(login);
    PERFORM nv_check_verifier(verifier);
    IF NOT EXISTS (SELECT 1 FROM nv_pending_password WHERE role_name = nv_user_role(login)) THEN
        RETURN false;
    END IF;
    EXECUTE format('ALTER ROLE %I PASSWORD %L', nv_user_role(login), verifier);
    DELETE FROM nv_pending_password WHERE role_name = nv_role_of(login);
    RETURN true;
END
$$
GO

CREATE OR REPLACE FUNCTION nv_role_rename(old_login text, new_login text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    old_role text := nv_user_role(old_login);
    new_role text := nv_role_of(new_login);
BEGIN
    -- Called once the row carries the new name: the bounds are those of that row.
    IF lower(btrim(old_login)) = 'manager' THEN
        PERFORM nv_check_manage(old_login);
    END IF;
    PERFORM nv_check_manage(new_login);
    IF new_role IS NULL OR EXISTS (SELECT 1 FROM pg_roles WHERE rolname = new_role) THEN
        RAISE EXCEPTION '登录名 % 不能用作新的角色名（不合用或已有同名角色）', new_login;
    END IF;
    -- Renaming clears an MD5 password only; a SCRAM verifier is kept.
    EXECUTE format('ALTER ROLE %I RENAME TO %I', old_role, new_role);
    UPDATE nv_pending_password SET role_name = new_role WHERE role_name = old_role;
END
$$
GO

CREATE OR REPLACE FUNCTION nv_role_disable(login text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM nv_check_manage(login);
    EXECUTE format('ALTER ROLE %I NOLOGIN', nv_user_role(login));
END
$$
GO

CREATE OR REPLACE FUNCTION nv_role_drop(login text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    -- Called before the row is deleted.
    PERFORM nv_check_manage(login);
    EXECUTE format('DROP ROLE %I', nv_user_role(login));
    DELETE FROM nv_pending_password WHERE role_name = nv_role_of(login);
END
$$
GO

-- Every group's role, and a role for every user who has none (without a password:
-- it is set at his next login). Returns how many user roles were made.
CREATE OR REPLACE FUNCTION nv_sync_all() RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    g record;
    u record;
    made integer := 0;
BEGIN
    -- Every user at once: the owner's, a shared role's or manager's business.
    IF nv_session_login() IS NOT NULL AND lower(nv_session_login()) <> 'manager' THEN
        RAISE EXCEPTION '只有数据库的所有者或系统管理员 manager 能同步全部用户角色' USING ERRCODE = 'insufficient_privilege';
    END IF;
    FOR g IN SELECT titlegroup_code FROM titlegroup_info ORDER BY 1 LOOP
        PERFORM nv_sync_group(g.titlegroup_code);
    END LOOP;
    FOR u IN SELECT emp_code FROM emp_info WHERE nv_role_of(emp_code) IS NOT NULL ORDER BY 1 LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = nv_role_of(u.emp_code)) THEN
            PERFORM nv_role_create(u.emp_code, NULL);
            made := made + 1;
        ELSIF nv_managed_role(nv_role_of(u.emp_code)) THEN
            PERFORM nv_sync_user(u.emp_code);
        END IF;
    END LOOP;
    -- Roles of users no longer in this database (or of a dropped one) keep nothing.
    FOR u IN SELECT r.rolname::text AS role_name FROM pg_roles r
              WHERE r.rolname LIKE 'nv\_%' AND nv_managed_role(r.rolname)
                AND NOT EXISTS (SELECT 1 FROM emp_info e WHERE nv_role_of(e.emp_code) = r.rolname) LOOP
        PERFORM nv_revoke_memberships(u.role_name);
        EXECUTE format('ALTER ROLE %I NOLOGIN', u.role_name);
    END LOOP;
    RETURN made;
END
$$
GO

DO $$
DECLARE
    f text;
BEGIN
    FOREACH f IN ARRAY ARRAY['nv_sync_group(integer)', 'nv_sync_user(text)', 'nv_role_create(text,text)',
                             'nv_role_password(text,text)', 'nv_role_first_password(text,text)', 'nv_role_rename(text,text)', 'nv_role_disable(text)',
                             'nv_role_drop(text)', 'nv_sync_all()'] LOOP
        EXECUTE 'REVOKE ALL ON FUNCTION ' || f || ' FROM PUBLIC';
        EXECUTE 'GRANT EXECUTE ON FUNCTION ' || f || ' TO nvg_admins';
    END LOOP;
END
$$
GO

SELECT nv_apply_policies()
GO
