#!/usr/bin/env python3
"""Writes the installer page's copy of the game profile ("/game.json" of the page): the display
keys of the final profile with the same values, as compact JSON (UTF-8, no white space).

    tools/make_page_profile.py PROFILE.json OUTPUT.json

The installer reads profile keys without regard to letter case, so a key is found in any case and
written in the case the page reads. "id" stays out: the shipped copy does not carry it.
"""

import json
import pathlib
import sys

DISPLAY_KEYS = (
    "title", "titleLine1", "titleLine2", "titleNumber", "badgeText", "headlinePrefix",
    "headlineHighlight", "description", "version", "gameVersion", "compatibleNote",
    "steamBuildId", "supportedPlatforms", "lastUpdated", "slogan", "website", "detailsUrl",
    "updateSlug", "banner", "thumbnail", "logo", "features", "theme", "distribution",
)


def page_profile(profile):
    by_lower = {}
    for key, value in profile.items():
        by_lower.setdefault(key.lower(), value)  # the first of several spellings, as the installer
    return {key: by_lower[key.lower()] for key in DISPLAY_KEYS if key.lower() in by_lower}


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: make_page_profile.py PROFILE.json OUTPUT.json")
    profile = json.loads(pathlib.Path(argv[1]).read_text(encoding="utf-8"))
    text = json.dumps(page_profile(profile), ensure_ascii=False, separators=(",", ":"))
    pathlib.Path(argv[2]).write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv)
