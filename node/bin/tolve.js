#!/usr/bin/env node
'use strict';
// tolve, the WebAssembly program beside this package's code, run by Node:
// reads tolve.in and writes tolve.out in the current directory.
const path = require('node:path');
const { runModule } = require('../lib/run.js');

runModule(path.join(__dirname, '..', 'tolve.wasm'), ['tolve', ...process.argv.slice(2)]);
