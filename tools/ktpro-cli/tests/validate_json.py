#!/usr/bin/python3
"""Validates JSON files against a JSON Schema (draft 2020-12).

validate_json.py SCHEMA FILE...: prints one line per invalid file and each
of its errors; exit 0 when every file is valid, 1 otherwise.
"""
import json
import sys

from jsonschema import Draft202012Validator


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema, format_checker=Draft202012Validator.FORMAT_CHECKER)
    failed = False
    for name in argv[2:]:
        with open(name, encoding="utf-8") as f:
            document = json.load(f)
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
        for e in errors:
            failed = True
            where = "/".join(str(p) for p in e.path)
            print(f"{name}: /{where}: {e.message}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
