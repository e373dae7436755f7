#!/usr/bin/env python3
"""Checks a cad_export --report file against the report's JSON Schema: validate_report.py SCHEMA REPORT.
Exit 0 when it conforms; else 1 with each fault on the standard error."""
import json
import sys

import jsonschema


def main():
    schema_path, report_path = sys.argv[1:3]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    with open(report_path, encoding="utf-8") as f:
        report = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    faults = sorted(validator_class(schema).iter_errors(report), key=lambda e: list(e.path))
    for fault in faults:
        where = "/".join(str(p) for p in fault.path)
        print(f"{report_path}: /{where}: {fault.message}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, ValueError) as e:
        print(f"{sys.argv[2] if len(sys.argv) > 2 else '?'}: {e}", file=sys.stderr)
        sys.exit(1)
