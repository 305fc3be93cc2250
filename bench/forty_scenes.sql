-- Makes the first 40 scenes of big, in reading order, one chapter titled
-- "Czterdzieści scen", and names the novel Big. bench_order (scene id, place
-- in reading order) stays for what the benchmark does next; it drops it.
CREATE TABLE bench_order AS
  SELECT s.id AS id, row_number() OVER (ORDER BY a.sort_key, c.sort_key, s.sort_key) AS n
  FROM node s JOIN node c ON c.id = s.parent_id LEFT JOIN node a ON a.id = c.parent_id
  WHERE s.kind = 'scene' AND s.deleted_at IS NULL AND c.deleted_at IS NULL AND (a.id IS NULL OR a.deleted_at IS NULL);
UPDATE node SET
  parent_id = (SELECT s.parent_id FROM node s JOIN bench_order o ON o.id = s.id WHERE o.n = 1),
  sort_key = (SELECT printf('a%03d', n) FROM bench_order WHERE bench_order.id = node.id),
  title = 'Scena ' || (SELECT n FROM bench_order WHERE bench_order.id = node.id)
WHERE id IN (SELECT id FROM bench_order WHERE n <= 40);
UPDATE node SET title = 'Czterdzieści scen' WHERE id = (SELECT s.parent_id FROM node s JOIN bench_order o ON o.id = s.id WHERE o.n = 1);
INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Big');
