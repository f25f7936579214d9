#!/usr/bin/env node
'use strict';
// The package's build step (npm pack runs it first): copies the module
// into the package, from TOLVE_WASM if it names one, else from the
// WebAssembly build beside the sources (build-wasm/tolve.wasm), which
//   cmake -S . -B build-wasm -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake -DTOLVE_BUILD_TESTS=OFF
//   cmake --build build-wasm
// makes. A module that is not WebAssembly is refused.
const fs = require('node:fs');
const path = require('node:path');

const source = process.env.TOLVE_WASM || path.join(__dirname, '..', '..', 'build-wasm', 'tolve.wasm');
const target = path.join(__dirname, '..', 'tolve.wasm');
let bytes;
try {
    bytes = fs.readFileSync(source);
} catch (error) {
    process.stderr.write(`no module at ${source} (${error.code}): build it first, or name it with TOLVE_WASM\n`);
    process.exit(1);
}
if (!WebAssembly.validate(bytes)) {
    process.stderr.write(`${source} is no WebAssembly module\n`);
    process.exit(1);
}
fs.writeFileSync(target, bytes);
process.stderr.write(`tolve.wasm: ${bytes.length} bytes from ${source}\n`);
