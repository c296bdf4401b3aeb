// Validates glTF files with the Khronos glTF validator, all in this one process:
//   node validate_gltf.js VALIDATOR_FOLDER FILE...
// One line per file: "<errors> <warnings> <file>", then the first errors of that file, each on
// a line of its own starting with "  ". Resources beside a .gltf are read from its folder.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(path.join(path.resolve(process.argv[2]), 'node_modules', 'gltf-validator'));

async function validate(file) {
  const folder = path.dirname(file);
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        try {
          resolve(new Uint8Array(fs.readFileSync(path.join(folder, decodeURIComponent(uri)))));
        } catch (e) {
          reject(e.toString());
        }
      }),
  });
  const lines = [`${report.issues.numErrors} ${report.issues.numWarnings} ${file}`];
  for (const m of report.issues.messages.filter((m) => m.severity === 0).slice(0, 5)) {
    lines.push(`  ${m.code} ${m.message} ${m.pointer || ''}`);
  }
  return lines.join('\n');
}

(async () => {
  for (const file of process.argv.slice(3)) {
    try {
      console.log(await validate(file));
    } catch (e) {
      console.log(`1 0 ${file}\n  unreadable: ${e}`);
    }
  }
})();
