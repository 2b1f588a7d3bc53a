-- tintl: code pages and a language's order (CREATE EXTENSION tintl).
\echo Use "CREATE EXTENSION tintl" to load this file. \quit

-- The sort key of a text: bytes in the language's order (the multi-level
-- order, or one sort variant 0 to 3), for ORDER BY and expression indexes.
CREATE FUNCTION tintl_sortkey(string text, lang text, variant int DEFAULT -1) RETURNS bytea
  AS 'MODULE_PATHNAME', 'tintl_sortkey' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- Bytes in a code page (a number or a name as the tintl tool takes it) as text.
CREATE FUNCTION tintl_decode(data bytea, codepage text) RETURNS text
  AS 'MODULE_PATHNAME', 'tintl_decode' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- Text in a code page; errors: 'strict' (a character the page lacks is an
-- error), 'replace' (its "?" or stand-in) or 'ignore' (left out).
CREATE FUNCTION tintl_encode(string text, codepage text, errors text DEFAULT 'strict') RETURNS bytea
  AS 'MODULE_PATHNAME', 'tintl_encode' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- Bytes from one code page into another, as the library translates them.
CREATE FUNCTION tintl_translate(data bytea, from_codepage text, to_codepage text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'tintl_translate' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- -1, 0 or 1 by the language's order: the multi-level order, or one sort
-- variant (0 to 3).
CREATE FUNCTION tintl_compare(a text, b text, lang text, variant int DEFAULT -1) RETURNS int
  AS 'MODULE_PATHNAME', 'tintl_compare' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- The directory of the table file in use (tintl.tables, TINTL_TABLES, the
-- installed one).
CREATE FUNCTION tintl_tables() RETURNS text
  AS 'MODULE_PATHNAME', 'tintl_tables' LANGUAGE C STABLE STRICT PARALLEL SAFE;
