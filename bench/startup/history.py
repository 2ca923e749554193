#!/usr/bin/env python3
"""Writes a Firefox-like places.sqlite of about --megabytes MB: pages with
titles and hashes, several visits each, one in twenty typed, with the indexes
a real profile has. Usage: history.py --out FILE [--megabytes 50]"""
import argparse
import os
import random
import sqlite3

parser = argparse.ArgumentParser()
parser.add_argument("--out", required=True)
parser.add_argument("--megabytes", type=int, default=50)
args = parser.parse_args()

if os.path.exists(args.out):
    os.remove(args.out)
db = sqlite3.connect(args.out)
db.executescript("""
PRAGMA page_size = 32768;
CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,
  rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL,
  typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL,
  last_visit_date INTEGER, guid TEXT, url_hash INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER,
  place_id INTEGER, visit_date INTEGER, visit_type INTEGER, session INTEGER);
""")
rng = random.Random(24)
words = ["shop", "item", "news", "mail", "video", "search", "detail", "list", "cart", "user"]
target = args.megabytes * 1024 * 1024
place = 0
visit = 0
now = 1_765_000_000_000_000
while True:
    places, visits = [], []
    for _ in range(5000):
        place += 1
        host = f"{rng.choice(words)}{place % 4000}.example.com"
        url = f"https://{host}/{rng.choice(words)}/{place}?q={'%x' % rng.getrandbits(64)}"
        title = " ".join(rng.choice(words) for _ in range(8))
        typed = 1 if place % 20 == 0 else 0
        when = now - rng.randrange(10**13)
        places.append((place, url, title, host[::-1] + ".", 3, typed, 100, when,
                       "%012x" % place, rng.getrandbits(47)))
        for k in range(3):
            visit += 1
            visits.append((visit, 0, place, when - k * 10**9, 2 if typed and k == 0 else 1, 0))
    db.executemany("INSERT INTO moz_places (id, url, title, rev_host, visit_count, typed,"
                   " frecency, last_visit_date, guid, url_hash) VALUES (?,?,?,?,?,?,?,?,?,?)",
                   places)
    db.executemany("INSERT INTO moz_historyvisits VALUES (?,?,?,?,?,?)", visits)
    db.commit()
    if os.path.getsize(args.out) >= target * 0.55:  # the indexes add the rest
        break
db.executescript("""
CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);
CREATE INDEX moz_places_hostindex ON moz_places (rev_host);
CREATE INDEX moz_places_url_hashindex ON moz_places (url_hash);
CREATE INDEX moz_places_lastvisitdateindex ON moz_places (last_visit_date);
CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date);
CREATE INDEX moz_historyvisits_dateindex ON moz_historyvisits (visit_date);
""")
db.close()
print(f"{args.out}: {os.path.getsize(args.out) / 1024 / 1024:.0f} MB, {place} pages, {visit} visits")
