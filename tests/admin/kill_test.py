#!/usr/bin/env python3
"""Kills norvale-cli with SIGKILL at random moments of its writing commands.

usage: kill_test.py NORVALE_CLI [--seed N]

The commands: init, demo --customers 2000, recompute, batch-update and transfer,
each killed at a few random moments and then run to its end. After every kill the
database must pass its checks (SQLite: PRAGMA integrity_check and
foreign_key_check), hold every index a new database has, hold either none or all
of what the interrupted command writes, and the next command (list) must work.
Runs on SQLite, and on PostgreSQL too when NORVALE_TEST_PG holds the conninfo of a
role that may create databases (and psql is there).
"""
import argparse
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import uuid

PASSWORD = "secret"
CUSTOMERS = 2000
CALENDAR_DAYS = 73049  # 1901-01-01 … 2100-12-31


class Failure(Exception):
    pass


class Sqlite:
    name = "sqlite"
    kills = 3  # random kills of init and demo
    quick_kills = 2  # of the shorter commands

    def __init__(self, folder):
        self.folder = folder

    def new_database(self, label):
        return os.path.join(self.folder, f"{label}.db")

    def option(self, db):
        return ["--db", db]

    def scalar(self, db, sql):
        if not os.path.exists(db):
            return None
        c = sqlite3.connect(db, timeout=10)
        try:
            return c.execute(sql).fetchone()[0]
        finally:
            c.close()

    def execute(self, db, sql):
        c = sqlite3.connect(db, timeout=10)
        try:
            c.execute(sql)
            c.commit()
        finally:
            c.close()

    def tables(self, db):
        return self.scalar(db, "select count(*) from sqlite_master where type='table'") or 0

    def indexes(self, db):
        c = sqlite3.connect(db, timeout=10)
        try:
            return {r[0] for r in c.execute("select name from sqlite_master where type='index'")}
        finally:
            c.close()

    def check(self, db, what):
        c = sqlite3.connect(db, timeout=10)
        try:
            result = c.execute("PRAGMA integrity_check").fetchall()
            if result != [("ok",)]:
                raise Failure(f"{what}: integrity_check {result}")
            broken = c.execute("PRAGMA foreign_key_check").fetchall()
            if broken:
                raise Failure(f"{what}: foreign_key_check {broken[:5]}")
        finally:
            c.close()

    def cleanup(self):
        pass


class Postgres:
    name = "postgres"
    # Fewer: every command takes longer on the server.
    kills = 2
    quick_kills = 1

    def __init__(self, conninfo):
        self.conninfo = conninfo
        self.created = []

    def psql(self, conninfo, sql):
        p = subprocess.run(["psql", "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-d", conninfo, "-c", sql],
                           capture_output=True, text=True, timeout=60)
        if p.returncode != 0:
            raise Failure(f"psql: {sql}: {p.stderr}")
        return p.stdout.strip()

    def new_database(self, label):
        name = f"norvale_kill_{label}_{uuid.uuid4().hex[:8]}"
        self.psql(self.conninfo + " dbname=postgres", f"CREATE DATABASE {name} ENCODING 'UTF8' TEMPLATE template0")
        self.created.append(name)
        return self.conninfo + " dbname=" + name

    def option(self, db):
        return ["--pg", db]

    def scalar(self, db, sql):
        text = self.psql(db, sql)
        try:
            return int(text)
        except ValueError:
            return text

    def execute(self, db, sql):
        self.psql(db, sql)

    def tables(self, db):
        return self.scalar(db, "select count(*) from pg_tables where schemaname = current_schema()")

    def indexes(self, db):
        text = self.psql(db, "select indexname from pg_indexes where schemaname = current_schema()")
        return set(text.split())

    def check(self, db, what):
        invalid = self.scalar(db, "select count(*) from pg_index where not indisvalid")
        if invalid:
            raise Failure(f"{what}: {invalid} invalid indexes")

    def cleanup(self):
        for name in self.created:
            try:
                self.psql(self.conninfo + " dbname=postgres", f"DROP DATABASE IF EXISTS {name}")
            except Failure as failure:
                print(failure, file=sys.stderr)


class Run:
    def __init__(self, program, home, engine, rng):
        self.program = program
        self.engine = engine
        self.rng = rng
        self.env = dict(os.environ, NORVALE_HOME=home, QT_QPA_PLATFORM="offscreen")
        self.env.pop("NORVALE_PASSWORD", None)
        self.expected_indexes = set()

    def args(self, db, command):
        login = [] if command[0] == "init" else ["--user", "manager", "--password", PASSWORD]
        return [self.program] + self.engine.option(db) + login + command

    def cli(self, db, command, expect=0):
        started = time.monotonic()
        p = subprocess.run(self.args(db, command), env=self.env, capture_output=True, text=True, timeout=180)
        if expect is not None and p.returncode != expect:
            raise Failure(f"{self.engine.name}: {' '.join(command)}: exit {p.returncode}, expected {expect}\n"
                          f"{p.stdout}{p.stderr}")
        return p, time.monotonic() - started

    def kill(self, db, command, delay):
        p = subprocess.Popen(self.args(db, command), env=self.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        try:
            p.wait(timeout=delay)
        except subprocess.TimeoutExpired:
            os.kill(p.pid, signal.SIGKILL)
            p.wait()

    def scalar(self, db, sql):
        return self.engine.scalar(db, sql)

    def sound(self, db, what):
        what = f"{self.engine.name}: {what}"
        # The next command first, on the database exactly as the kill left it.
        p, _ = self.cli(db, ["list", "--region", "0.001", "--sub-regions"], expect=None)
        if p.returncode != 0:
            raise Failure(f"{what}: list afterwards failed ({p.returncode}): {p.stderr}")
        self.engine.check(db, what)
        missing = self.expected_indexes - self.engine.indexes(db)
        if missing:
            raise Failure(f"{what}: indexes missing: {sorted(missing)}")

    def killed_at_random(self, db, command, estimate, consistent, kills=None, nothing_left=None):
        """Kills the command at `kills` random moments, then runs it to its end.

        `nothing_left`: the message of a final run that finds its work done already."""
        for _ in range(kills or self.engine.quick_kills):
            self.kill(db, command, self.rng.uniform(0.05, estimate))
            self.sound(db, command[0])
            if consistent():
                return
        p, _ = self.cli(db, command, expect=None)
        if p.returncode != 0 and not (nothing_left and nothing_left in p.stderr):
            raise Failure(f"{self.engine.name}: {' '.join(command)}: exit {p.returncode}\n{p.stdout}{p.stderr}")
        self.sound(db, command[0] + " to its end")
        consistent()

    # --- the commands ---

    def init(self, estimate):
        for k in range(self.engine.kills):
            db = self.engine.new_database(f"init{k}")
            self.kill(db, ["init", "--admin-password", PASSWORD], self.rng.uniform(0.05, estimate))
            # The next command on the database as the kill left it: it is either not
            # there or not set up (exit 1) or complete.
            p, _ = self.cli(db, ["list"], expect=None)
            if p.returncode != 0 and "还没有初始化" not in p.stderr and "不存在" not in p.stderr:
                raise Failure(f"{self.engine.name}: init killed, then list: {p.stderr}")
            if self.engine.tables(db):
                # A complete database: its administrator, its calendar, its indexes.
                if self.scalar(db, "select count(*) from emp_info") == 0:
                    raise Failure(f"{self.engine.name}: init killed, left a database without users")
                if self.scalar(db, "select count(*) from cndate") != CALENDAR_DAYS:
                    raise Failure(f"{self.engine.name}: init killed, left part of the calendar")
            else:
                # Nothing of ours: the next init builds it.
                self.cli(db, ["init", "--admin-password", PASSWORD])
            self.sound(db, "init")

    def demo(self, db, estimate):
        def whole():
            n = self.scalar(db, "select count(*) from cm")
            if n not in (0, CUSTOMERS):
                raise Failure(f"{self.engine.name}: demo killed, left {n} customers")
            return n == CUSTOMERS

        self.killed_at_random(db, ["demo", "--customers", str(CUSTOMERS)], estimate, whole, self.engine.kills)
        if not whole():
            raise Failure(f"{self.engine.name}: demo did not finish")

    def recompute(self, db):
        def totals():
            return tuple(self.scalar(db, f"select {part} from cm") for part in (
                "count(cm_sum)", "count(cm_member)", "round(sum(cm_sum))", "round(sum(cm_score))",
                "round(sum(cm_historyscore))"))

        # Stale totals, so that the recomputation has every customer to write.
        self.engine.execute(db, "update cm set cm_sum = 1, cm_score = 2, cm_historyscore = 3, cm_member = null")
        before = totals()
        seen = []
        self.killed_at_random(db, ["recompute"], 1.5, lambda: seen.append(totals()))
        after = totals()
        if after == before:
            raise Failure(f"{self.engine.name}: recompute changed nothing")
        for state in seen:
            if state not in (before, after):
                raise Failure(f"{self.engine.name}: recompute killed, left totals {state} "
                              f"(before {before}, after {after})")

    def batch_update(self, db):
        # (Identities are not given back on the server when a load is rolled back.)
        scope = ["--region", "0.001", "--sub-regions", "--where", "cm.id < (select min(id) + 300 from cm)"]
        listed, _ = self.cli(db, ["list"] + scope)
        rows = len(listed.stdout.splitlines()) - 1
        if rows <= 0:
            raise Failure(f"{self.engine.name}: batch-update: the list shows no rows")

        def all_or_none():
            for times in range(1, self.engine.quick_kills + 2):
                marked = self.scalar(db, "select count(*) from cm where cm_address like '%" + "#k" * times + "'")
                if marked not in (0, rows):
                    raise Failure(f"{self.engine.name}: batch-update killed, {marked} of {rows} rows changed")
            return False

        command = ["batch-update", "--column", "cm_address", "--add-suffix", "#k"] + scope
        self.killed_at_random(db, command, 1.5, all_or_none)

    def transfer(self, db):
        source = self.scalar(db, "select min(d.dept_code) from dept_info d where length(d.dept_code) = 9"
                                 " and exists (select 1 from cm where cm_areaname like d.dept_code || '.%')")
        target = self.scalar(db, "select max(dept_code) from dept_info where length(dept_code) = 9")

        def kept():
            n = self.scalar(db, "select count(*) from cm")
            if n != CUSTOMERS:
                raise Failure(f"{self.engine.name}: transfer killed, {n} customers instead of {CUSTOMERS}")
            orphans = self.scalar(db, "select count(*) from gm where not exists (select 1 from cm where "
                                      "cm_areaname = gm.fcm_areaname and cm_id = gm.fcm_id)")
            if orphans:
                raise Failure(f"{self.engine.name}: transfer killed, {orphans} sales lines lost their customer")
            return False

        self.killed_at_random(db, ["transfer", "--from", source, "--to", target], 1.5, kept,
                              nothing_left="没有选择的记录")
        if self.scalar(db, f"select count(*) from cm where cm_areaname like '{source}%'"):
            raise Failure(f"{self.engine.name}: transfer left customers in {source}")

    def all(self):
        reference = self.engine.new_database("reference")
        _, init_time = self.cli(reference, ["init", "--admin-password", PASSWORD])
        self.expected_indexes = self.engine.indexes(reference)
        if len(self.expected_indexes) < 10:
            raise Failure(f"{self.engine.name}: a new database has only {len(self.expected_indexes)} indexes")
        self.init(1.2 * init_time)
        db = self.engine.new_database("work")
        self.cli(db, ["init", "--admin-password", PASSWORD])
        self.demo(db, max(1.0, 2 * init_time))
        self.recompute(db)
        self.batch_update(db)
        self.transfer(db)
        print(f"{self.engine.name}: ok")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--seed", type=int, default=int(time.time()))
    options = parser.parse_args()
    print(f"seed {options.seed}")
    rng = random.Random(options.seed)
    with tempfile.TemporaryDirectory(prefix="norvale-kill-") as folder:
        engines = [Sqlite(folder)]
        conninfo = os.environ.get("NORVALE_TEST_PG", "").strip()
        if conninfo and shutil.which("psql"):
            engines.append(Postgres(conninfo))
        for engine in engines:
            try:
                Run(options.cli, folder, engine, rng).all()
            finally:
                engine.cleanup()


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
