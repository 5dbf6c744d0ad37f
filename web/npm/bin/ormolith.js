#!/usr/bin/env node
'use strict';
// The engine as a UCI command: commands on standard input, replies on standard
// output; the command-line arguments, if any, run as one command instead
// (`ormolith bench`). It ends on "quit" or at the end of the input.
require('../ormolith.js');
