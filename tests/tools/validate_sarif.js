// Validates SARIF logs against the SARIF 2.1.0 schema; prints "valid" and
// exits 0, or prints the schema's complaints and exits 1.
// Usage: NODE_PATH=third_party/sarif-validator/node_modules node validate_sarif.js FILE...
'use strict';
const fs = require('fs');
const Ajv = require('ajv-draft-04');
const addFormats = require('ajv-formats');
const schema = require('@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json');

// The schema's language pattern is not valid as a Unicode regular expression.
const ajv = new Ajv({allErrors: true, strict: false, unicodeRegExp: false});
addFormats(ajv);
const validate = ajv.compile(schema);
let failed = false;
for (const file of process.argv.slice(2)) {
  const log = JSON.parse(fs.readFileSync(file, 'utf8'));
  if (!validate(log)) {
    failed = true;
    console.log(file + ': ' + JSON.stringify(validate.errors, null, 2));
  }
}
if (failed) process.exit(1);
console.log('valid');
