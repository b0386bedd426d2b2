'use strict';
// Starts the S3-compatible test service on 127.0.0.1 at a port the system
// picks, keeping its buckets in the folder given, and prints that port on a
// line of its own once it listens, for the test that started it to read.
//   node S3TestServer.js DATA_FOLDER
// The package's own command is not shipped in its release, so it is started
// through its programming interface here. It ends when its standard input
// closes: a test killed by ctest's time-out runs no clean-up of its own, and
// the service must not outlive it holding its port and folder.
const S3rver = require('@20minutes/s3rver');

const server = new S3rver({
  address: '127.0.0.1',
  port: 0,
  directory: process.argv[2],
  silent: true,
});
server.run().then(
  ({ port }) => process.stdout.write(`${port}\n`),
  (error) => {
    process.stderr.write(`${error.stack || error}\n`);
    process.exit(1);
  },
);
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
