// axe-core's WCAG 2.1 A and AA rules run in the page as it is: a serious or critical violation
// fails with the rule and the elements it names.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
export const WCAG21_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

// The page's own content security policy refuses inline scripts, so axe's source is evaluated
// through the debugging protocol (page.evaluate), which the policy does not cover.
async function injectAxe(page) {
  const present = await page.evaluate(() => typeof window.axe?.run === 'function');
  if (!present) await page.evaluate(AXE_SOURCE);
}

// The serious and critical violations of the WCAG 2.1 A and AA rules in the page now, each as
// {rule, impact, help, targets, summaries}; with `all`, every violation.
export async function axeViolations(page, { all = false } = {}) {
  await injectAxe(page);
  const violations = await page.evaluate(
    (tags) =>
      window.axe
        .run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] })
        .then((results) =>
          results.violations.map((violation) => ({
            rule: violation.id,
            impact: violation.impact,
            help: violation.help,
            targets: violation.nodes.map((node) => node.target.join(' ')),
            summaries: violation.nodes.map((node) => node.failureSummary),
          })),
        ),
    WCAG21_AA,
  );
  return all ? violations : violations.filter((violation) => ['serious', 'critical'].includes(violation.impact));
}

// Fails when axe finds a serious or critical violation; `state` names the page's state in the
// message.
export async function assertAccessible(page, state) {
  const violations = await axeViolations(page);
  const lines = violations.map(
    (violation) => `${violation.rule} (${violation.impact}): ${violation.help}: ${violation.targets.join(', ')}`,
  );
  assert.deepEqual(lines, [], `axe in the state "${state}":\n${lines.join('\n')}`);
}
