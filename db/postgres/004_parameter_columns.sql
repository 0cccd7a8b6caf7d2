-- Settings columns of t_parameter that databases made before them lack, added once here
-- instead of at every login:
--   calcbyscore  levels by lifetime points instead of purchase totals (0: by totals)
--   quickquery   the quick-query fields ('' when added)
--   checkrepeated widened to 100 characters for the field rules of the duplicate check
--                ("t_familymember=0,cm_name=1,…"), which replaced the six-digit form
-- Statements are separated by lines holding only GO.

ALTER TABLE t_parameter ADD COLUMN IF NOT EXISTS calcbyscore smallint DEFAULT 0
GO

-- Rows that are there when the column is added get '' (the default is only for that).
ALTER TABLE t_parameter ADD COLUMN IF NOT EXISTS quickquery varchar(100) DEFAULT ''
GO
ALTER TABLE t_parameter ALTER COLUMN quickquery DROP DEFAULT
GO

DO $body$
BEGIN
    IF EXISTS (SELECT 1 FROM information_schema.columns
               WHERE table_schema = current_schema() AND table_name = 't_parameter'
                 AND column_name = 'checkrepeated' AND character_maximum_length < 100) THEN
        ALTER TABLE t_parameter ALTER COLUMN checkrepeated TYPE varchar(100);
    END IF;
END
$body$
GO
