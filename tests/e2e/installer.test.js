// The installer end to end under Wine (scenario.js): one test per step, in order; after a failed
// step the rest are skipped with its name. Screenshots go to build/e2e-screenshots.

import { join } from 'node:path';

import { ROOT, Scenario, STEPS } from './scenario.js';
import { stepTests } from './step_tests.js';

stepTests(new Scenario({ headless: true, shots: join(ROOT, 'build/e2e-screenshots') }), STEPS);
