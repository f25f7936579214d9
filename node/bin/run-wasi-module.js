#!/usr/bin/env node
'use strict';
// Runs the WASI module named by the first argument as a program, the
// arguments after it its own: the emulator of the WebAssembly build, which
// ctest and the project's scripts put before every module they start.
//
// The current directory is granted; TOLVE_WASI_DIRECTORIES, absolute
// directories separated by the host's path list separator, are granted
// beside it under their own names (the test executables read the sources'
// data files).
const path = require('node:path');
const { runModule } = require('../lib/run.js');

const moreDirectories = (process.env.TOLVE_WASI_DIRECTORIES || '')
    .split(path.delimiter)
    .filter((directory) => directory !== '');

const [modulePath, ...rest] = process.argv.slice(2);
if (modulePath === undefined) {
    process.stderr.write('usage: run-wasi-module.js MODULE.wasm [ARGUMENT...]\n');
    process.exit(2);
}
runModule(modulePath, [modulePath, ...rest], moreDirectories);
