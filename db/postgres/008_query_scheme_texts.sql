-- Saved query schemes keep their where expression (condition) and their scheme text
-- (remark) whole, however long: both columns are text, so nothing is widened before a
-- save.
-- Statements are separated by lines holding only GO.

ALTER TABLE querydescription ALTER COLUMN condition TYPE text, ALTER COLUMN remark TYPE text
GO
