// The scenario's attach mode, proven here: the steps of the end-to-end test, driven through
// playwright-core's connectOverCDP on a Chromium that was started by itself with its
// remote-debugging port open on the preview host's page, the way the check kit attaches to the
// web view of the installer's own window on Windows. Screenshots go to build/e2e-attach-screenshots.

import { join } from 'node:path';

import { ROOT, Scenario, STEPS } from './scenario.js';
import { stepTests } from './step_tests.js';

stepTests(
  new Scenario({ headless: true, shots: join(ROOT, 'build/e2e-attach-screenshots'), attach: 'chromium' }),
  STEPS,
);
