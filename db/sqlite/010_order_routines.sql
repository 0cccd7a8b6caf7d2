-- Order numbers: the counter row 'billid' of t_counter holds the last number drawn.
-- SQLite has no sequences or stored routines; the program advances the row inside
-- the transaction that saves the order (TOrderRoutines::NextBillId), so two
-- workstations never draw the same number and a rolled back save gives its number
-- back. The counter starts after the orders already there. The point formula and
-- the rounding of points are computed by the program (README "Orders (订单)").
-- Statements are separated by lines holding only GO.

CREATE TABLE IF NOT EXISTS t_counter (
    countername varchar(50) NOT NULL PRIMARY KEY,
    lastvalue bigint NOT NULL DEFAULT 0
)
GO
INSERT INTO t_counter (countername, lastvalue)
SELECT 'billid', coalesce(max(billid), 0) FROM bill
WHERE NOT EXISTS (SELECT 1 FROM t_counter WHERE countername = 'billid')
GO
